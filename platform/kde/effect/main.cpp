// Vidurara: a ring around the mouse pointer for presentations.
#include "ViduraraEffect.h"

namespace vidurara {

KWIN_EFFECT_FACTORY(ViduraraEffect, "metadata.json")

} // namespace vidurara

#include "main.moc"
