// Vidurara: a ring around the mouse pointer for presentations.
#include "Frame.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <cmath>

namespace {

constexpr double kMiterLimit = 10; // as the classic 2-D context strokes

// Painting and opBounds both build the pen here, so a stroke's bounds match what is painted, miter
// corners included.
QPen penOf(const FrameOp &op) {
  QPen pen(op.color, op.width);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  pen.setMiterLimit(kMiterLimit);
  return pen;
}

// Control-point rectangles enclose the path, so curves may give slightly larger bounds than they
// paint. A Clear returns an empty rectangle, and paintedBounds skips Clears anyway.
QRectF opBounds(const FrameOp &op) {
  switch (op.kind) {
  case FrameOp::Fill:
    return op.path.controlPointRect();
  case FrameOp::Stroke: {
    // Qt paints width 0 as a one-pixel cosmetic line, which the stroker would not widen, so one
    // pixel is added on every side.
    if (op.width <= 0) // a hairline
      return op.path.controlPointRect().adjusted(-1, -1, 1, 1);
    QPainterPathStroker stroker(penOf(op));
    return stroker.createStroke(op.path).controlPointRect();
  }
  case FrameOp::Image:
    return op.rect;
  case FrameOp::Clear:
    break;
  }
  return {};
}

bool near(double a, double b) { return std::abs(a - b) < 1e-6; }

// Equal element count, types and fill rule, and each of b's points is a's point plus d within
// 1e-6.
bool samePathMoved(const QPainterPath &a, const QPainterPath &b, QPointF d) {
  if (a.elementCount() != b.elementCount() || a.fillRule() != b.fillRule())
    return false;
  for (int i = 0; i < a.elementCount(); ++i) {
    const QPainterPath::Element ea = a.elementAt(i), eb = b.elementAt(i);
    if (ea.type != eb.type || !near(ea.x + d.x(), eb.x) || !near(ea.y + d.y(), eb.y))
      return false;
  }
  return true;
}

bool sameOpMoved(const FrameOp &a, const FrameOp &b, QPointF d) {
  if (a.kind != b.kind)
    return false;
  switch (a.kind) {
  case FrameOp::Fill:
    return a.color == b.color && samePathMoved(a.path, b.path, d);
  case FrameOp::Stroke:
    return a.color == b.color && a.width == b.width && samePathMoved(a.path, b.path, d);
  case FrameOp::Clear:
    return a.rect.translated(d) == b.rect;
  case FrameOp::Image:
    // The cache key check is cheap; comparing pixels catches equal images with different keys.
    return a.rect.translated(d) == b.rect &&
           (a.image.cacheKey() == b.image.cacheKey() || a.image == b.image);
  }
  return false;
}

// The first point of an operation, to guess the offset between two frames.
bool anchorOf(const FrameOp &op, QPointF *p) {
  if (op.kind == FrameOp::Fill || op.kind == FrameOp::Stroke) {
    if (op.path.elementCount() == 0)
      return false;
    *p = QPointF(op.path.elementAt(0).x, op.path.elementAt(0).y);
    return true;
  }
  *p = op.rect.topLeft();
  return true;
}

} // namespace

QRectF paintedBounds(const Frame &frame) {
  QRectF bounds;
  for (const FrameOp &op : frame)
    if (op.kind != FrameOp::Clear)
      bounds |= opBounds(op);
  return bounds;
}

// The offset is taken from the first operations' anchors and must be whole pixels. For example,
// anchors (10,20) and (13,18) give (3,-2), and every pair of operations is then checked with it.
// An anchor at 13.4 rounds to 13, fails near, and gives false.
bool isTranslation(const Frame &a, const Frame &b, QPoint *offset) {
  // An empty frame is never a translation, so no offset is reported for it.
  if (a.size() != b.size() || a.empty())
    return false;
  QPointF pa, pb;
  if (!anchorOf(a.front(), &pa) || !anchorOf(b.front(), &pb))
    return false;
  const QPointF d = pb - pa;
  const QPoint whole(int(std::lround(d.x())), int(std::lround(d.y())));
  if (!near(d.x(), whole.x()) || !near(d.y(), whole.y()))
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!sameOpMoved(a[i], b[i], QPointF(whole)))
      return false;
  if (offset)
    *offset = whole;
  return true;
}

void paintFrame(QPainter &painter, const Frame &frame, bool antialiased) {
  painter.setRenderHint(QPainter::Antialiasing, antialiased);
  painter.setRenderHint(QPainter::TextAntialiasing, antialiased);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, antialiased);
  for (const FrameOp &op : frame) {
    switch (op.kind) {
    case FrameOp::Fill:
      painter.fillPath(op.path, op.color);
      break;
    case FrameOp::Stroke:
      painter.strokePath(op.path, penOf(op));
      break;
    case FrameOp::Clear:
      // The Clear mode sets the rectangle's pixels to transparent instead of blending over them.
      // Source-over is restored because the later operations must blend.
      painter.setCompositionMode(QPainter::CompositionMode_Clear);
      painter.fillRect(op.rect, Qt::transparent);
      painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
      break;
    case FrameOp::Image:
      painter.drawImage(op.rect, op.image);
      break;
    }
  }
}
