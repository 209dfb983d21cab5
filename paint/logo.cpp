/*
 * Draws the program's own texts, the logo into an image slot and the credits onto the canvas, each
 * between the opening and closing of a drawing.
 */
#include "paint/logo.h"

#include <array>

#include "paint/session.h"
#include "paint/stroke_loop.h"

namespace tl {

void draw_logo(Session& session) {
  // Stored first, because image_output() gives no output for an empty slot.
  session.images.put(kLogoSlot, Image(150, 100, 4));
  if (!session.draw.begin_drawing(session.image_output(kLogoSlot))) return;
  session.state.drawing_active = true;
  session.draw.draw_text_front(1, 15, "Tachelune");
  session.draw.draw_text_front(1, 50, session.state.version_text);
  session.draw.end_drawing();
  session.state.drawing_active = false;
}

namespace {

constexpr std::array<const char*, 5> kCredits = {
    "Aurel Meunier : Createur/Codeur ",
    "Tristan Vaudel:  Pour la Gestion de la Tablette Wacom",
    "Ines Carbonne : Optimiseur de l'affichage ",
    "Mathis Olivent : Codeur/ Createur de Style ",
    "Clara Desforges : Createur de Style ",
};

}  // namespace

void draw_credits(Session& session) {
  begin_canvas(session);
  int y = 20;
  // The five lines land at y = 20, 50, 80, 110 and 140.
  for (const char* line : kCredits) {
    session.draw.draw_text(10, y, line, pack_rgb(0, 200, 0));
    y += 30;
  }
  end_canvas(session);
}

}  // namespace tl
