#include "platform/tablet.h"

#include "paint/canvas_ops.h"
#include "paint/session.h"

namespace tl {

TabletApi* find_tablet_library() { return nullptr; }

int tablet_scale(std::int32_t v, std::int32_t n) {
  const std::int64_t p = static_cast<std::int64_t>(v) * n;
  // Round half away from zero.
  const std::int64_t q = p >= 0 ? (p + 5000) / 10000 : -((-p + 5000) / 10000);
  return static_cast<std::int32_t>(q);
}

bool Tablet::open(Session& s) {
  if (!api_ || api_->info(0, 0, nullptr) == 0) return false;
  api_->info(3, 0, &context_);
  context_.options = 4;
  context_.msg_base = kTabletPacketMessage;
  context_.pkt_data = 0x0FC0;
  context_.pkt_mode = 0;
  context_.move_mask = 0x0FC0;
  context_.btn_up_mask = context_.btn_dn_mask;
  context_.out_org_x = 0;
  context_.out_org_y = 0;
  context_.out_ext_x = 10000;
  context_.out_ext_y = 10000;
  handle_ = api_->open(context_, true);
  s.state.tablet_active = false;
  return true;
}

void Tablet::handle_packet(Session& s, std::uint32_t serial, std::uintptr_t context, const Screen& screen) {
  if (!api_) return;
  api_->packet(context, serial, packet_);
  SharedState& st = s.state;
  if (tablet_scale(packet_.z, s.canvas_width()) == 0 && packet_.buttons == 0) {
    st.tablet_active = false;
    st.pen_down = false;
  } else {
    st.tablet_active = true;
  }
  if (!st.tablet_active) return;
  // The canvas sits at (170, 120) in the window; the tablet's Y grows upwards
  // from a fixed 768.
  const int x = tablet_scale(packet_.x, s.canvas_width()) + screen.inner_x + 170;
  const int y = screen.inner_y + 120 + 768 - tablet_scale(packet_.y, s.canvas_height());
  st.pen_x = x;
  st.pen_y = y;
  if (packet_.buttons == 1) {
    st.pen_down = true;
    if (!st.press_snapshot) {
      take_undo_snapshot(s);
      st.press_snapshot = true;
    }
  } else {
    st.pen_down = false;
    st.press_snapshot = false;
  }
  if (screen.set_cursor) screen.set_cursor(x, y);
}

}  // namespace tl
