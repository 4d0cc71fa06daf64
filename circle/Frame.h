// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPoint>
#include <QRectF>

#include <vector>

class QPainter;

// One drawing operation of a frame, in the window's top-left pixel coordinates.
struct FrameOp {
  enum Kind { Fill, Stroke, Clear, Image } kind = Fill;
  QPainterPath path; // Fill, Stroke
  QColor color;      // Fill, Stroke
  double width = 0;  // Stroke
  QRectF rect;       // Clear, Image
  QImage image;      // Image
};

// What an overlay shows: a short list of operations, painted in order over transparent
// pixels.
using Frame = std::vector<FrameOp>;

// The area `frame` paints, unclipped.
QRectF paintedBounds(const Frame &frame);
// True when `b` is `a` moved by a whole number of pixels, given in `offset`.
bool isTranslation(const Frame &a, const Frame &b, QPoint *offset);
// Paints `frame` with `painter`, smoothed or not.
void paintFrame(QPainter &painter, const Frame &frame, bool antialiased);
