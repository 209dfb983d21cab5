// Pen tablets through an interface shaped like Wintab's entry points. Linux has
// no Wintab, so the program's own library lookup finds nothing and the tablet
// stays unavailable; the packet logic is complete and runs on a scripted source
// in the tests.
#pragma once

#include <cstdint>
#include <functional>

namespace tl {

// The fields of the tablet's context record that the program sets or copies.
struct TabletContext {
  std::uint32_t options = 0;
  std::uint32_t msg_base = 0;
  std::uint32_t pkt_data = 0;
  std::uint32_t pkt_mode = 0;
  std::uint32_t move_mask = 0;
  std::uint32_t btn_dn_mask = 0;
  std::uint32_t btn_up_mask = 0;
  std::int32_t out_org_x = 0, out_org_y = 0;
  std::int32_t out_ext_x = 0, out_ext_y = 0;
};

// Buttons, X, Y, Z, normal and tangent pressure, in this order.
struct TabletPacket {
  std::int32_t buttons = 0, x = 0, y = 0, z = 0, normal_pressure = 0, tangent_pressure = 0;
};

inline constexpr std::uint32_t kTabletPacketMessage = 0x7FF0;

class TabletApi {
 public:
  virtual ~TabletApi() = default;
  // Category 0 with no buffer: non-zero when a tablet service runs. Category 3:
  // fills the default context.
  virtual std::uint32_t info(std::uint32_t category, std::uint32_t index, TabletContext* buffer) = 0;
  // An open context handle, or 0.
  virtual std::uintptr_t open(TabletContext& context, bool enable) = 0;
  // Non-zero on success; the packet keeps its previous contents on failure.
  virtual int packet(std::uintptr_t context, std::uint32_t serial, TabletPacket& out) = 0;
};

// The pen as the painting sees it: whether the tablet drives it, whether it
// presses, where it is (screen coordinates) and whether this press has already
// saved an undo picture.
struct PenState {
  bool tablet_active = false;
  bool pen_down = false;
  bool press_snapshot = false;
  int x = 0, y = 0;
};

// What the packet logic may touch of a painting session, and nothing more.
class TabletTarget {
 public:
  virtual ~TabletTarget() = default;
  virtual int canvas_width() const = 0;
  virtual int canvas_height() const = 0;
  virtual PenState pen() const = 0;
  virtual void set_pen(const PenState& pen) = 0;
  virtual void take_undo_snapshot() = 0;
};

// The tablet driver library, when the platform has one: nullptr on Linux.
TabletApi* find_tablet_library();

class Tablet {
 public:
  explicit Tablet(TabletApi* api) : api_(api) {}
  bool available() const { return api_ != nullptr; }

  // Opens the context posting packet messages (no system cursor movement);
  // returns false when there is no tablet service.
  bool open(TabletTarget& target);

  // Where the window's inner area and the canvas control lie on the screen.
  struct Screen {
    int inner_x = 0;
    int inner_y = 0;
    std::function<void(int, int)> set_cursor;
  };
  // One packet message: updates the pen flags and position (screen coordinates)
  // and moves the cursor; paints nothing.
  void handle_packet(TabletTarget& target, std::uint32_t serial, std::uintptr_t context, const Screen& screen);

  const TabletContext& context() const { return context_; }
  const TabletPacket& last_packet() const { return packet_; }

 private:
  TabletApi* api_;
  TabletContext context_;
  TabletPacket packet_;
  std::uintptr_t handle_ = 0;
};

// v * n / 10000 to the nearest integer, with a 64-bit product.
int tablet_scale(std::int32_t v, std::int32_t n);

}  // namespace tl
