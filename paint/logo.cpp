#include "paint/logo.h"

#include "paint/session.h"

namespace tl {

void draw_logo(Session& session) {
  session.images.put(kLogoSlot, Image(150, 100, 4));
  if (!session.draw.begin_drawing(session.image_output(kLogoSlot))) return;
  session.state.drawing_active = true;
  session.draw.draw_text_front(1, 15, "Tachelune");
  session.draw.draw_text_front(1, 50, session.state.version_text);
  session.draw.end_drawing();
  session.state.drawing_active = false;
}

}  // namespace tl
