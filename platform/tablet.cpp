/*
 * Turns tablet packets into pen state. open() starts from the driver's default context and sets an
 * output extent of 10000, the divisor in tablet_scale, so packet coordinates scale to canvas
 * pixels. handle_packet edits a copy of the target's pen and stores it before any undo snapshot or
 * cursor move.
 */
#include "platform/tablet.h"

namespace tl {

TabletApi* find_tablet_library() { return nullptr; }

int tablet_scale(std::int32_t v, std::int32_t n) {
  const std::int64_t p = static_cast<std::int64_t>(v) * n;
  // Round half away from zero.
  const std::int64_t q = p >= 0 ? (p + 5000) / 10000 : -((-p + 5000) / 10000);
  return static_cast<std::int32_t>(q);
}

bool Tablet::open(TabletTarget& target) {
  if (!api_ || api_->info(0, 0, nullptr) == 0) return false;
  api_->info(3, 0, &context_);
  context_.options = 4;
  context_.msg_base = kTabletPacketMessage;
  context_.pkt_data = 0x0FC0;
  context_.pkt_mode = 0;
  context_.move_mask = 0x0FC0;
  // Copies a mask the category 3 query filled in, so it must follow that call.
  context_.btn_up_mask = context_.btn_dn_mask;
  context_.out_org_x = 0;
  context_.out_org_y = 0;
  context_.out_ext_x = 10000;
  context_.out_ext_y = 10000;
  handle_ = api_->open(context_, true);
  PenState pen = target.pen();
  pen.tablet_active = false;
  target.set_pen(pen);
  return true;
}

void Tablet::handle_packet(TabletTarget& target, std::uint32_t serial, std::uintptr_t context,
                           const Screen& screen) {
  if (!api_) return;
  api_->packet(context, serial, packet_);
  PenState pen = target.pen();
  // Height counts as zero once scaled: on an 800-pixel canvas z = 6 gives 0, z = 7 gives 1.
  if (tablet_scale(packet_.z, target.canvas_width()) == 0 && packet_.buttons == 0) {
    pen.tablet_active = false;
    pen.pen_down = false;
  } else {
    pen.tablet_active = true;
  }
  if (!pen.tablet_active) {
    target.set_pen(pen);
    return;
  }
  // The canvas sits at (170, 120) in the window; the tablet's Y grows upwards
  // from a fixed 768.
  pen.x = tablet_scale(packet_.x, target.canvas_width()) + screen.inner_x + 170;
  pen.y = screen.inner_y + 120 + 768 - tablet_scale(packet_.y, target.canvas_height());
  // Tested before press_snapshot is overwritten, so consecutive pressed packets request one
  // snapshot.
  const bool snapshot = packet_.buttons == 1 && !pen.press_snapshot;
  pen.pen_down = packet_.buttons == 1;
  pen.press_snapshot = pen.pen_down;
  target.set_pen(pen);
  if (snapshot) target.take_undo_snapshot();
  if (screen.set_cursor) screen.set_cursor(pen.x, pen.y);
}

}  // namespace tl
