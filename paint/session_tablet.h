// The session as the tablet's packet logic sees it.
#pragma once

#include "paint/canvas_ops.h"
#include "paint/session.h"
#include "platform/tablet.h"

namespace tl {

// Adapts a live Session to TabletTarget: canvas size and undo are forwarded, and the pen fields
// are copied out of and into its SharedState. It holds only a reference, so the session must
// outlive it.
class SessionTablet : public TabletTarget {
 public:
  explicit SessionTablet(Session& s) : s_(s) {}
  int canvas_width() const override { return s_.canvas_width(); }
  int canvas_height() const override { return s_.canvas_height(); }
  PenState pen() const override {
    const SharedState& st = s_.state;
    return {st.tablet_active, st.pen_down, st.press_snapshot, st.pen_x, st.pen_y};
  }
  void set_pen(const PenState& pen) override {
    SharedState& st = s_.state;
    st.tablet_active = pen.tablet_active;
    st.pen_down = pen.pen_down;
    st.press_snapshot = pen.press_snapshot;
    st.pen_x = pen.x;
    st.pen_y = pen.y;
  }
  // The tl:: is needed: unqualified, the name would find this method, which takes no argument.
  void take_undo_snapshot() override { tl::take_undo_snapshot(s_); }

 private:
  Session& s_;
};

}  // namespace tl
