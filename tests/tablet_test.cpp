#include "platform/tablet.h"

#include <gtest/gtest.h>

#include <deque>
#include <utility>
#include <vector>

#include "paint/session.h"
#include "paint/session_tablet.h"
#include "tests/fake_host.h"

namespace tl {
namespace {

// Packets handed out in order; the default context has a button-down mask of 0x13.
class ScriptedTablet : public TabletApi {
 public:
  std::uint32_t info(std::uint32_t category, std::uint32_t, TabletContext* buffer) override {
    if (category == 0) return service ? 1 : 0;
    if (category == 3 && buffer) {
      *buffer = TabletContext{};
      buffer->btn_dn_mask = 0x13;
      buffer->options = 0x99;
    }
    return 1;
  }
  std::uintptr_t open(TabletContext&, bool) override { return ++opened; }
  int packet(std::uintptr_t, std::uint32_t, TabletPacket& out) override {
    if (packets.empty()) return 0;
    out = packets.front();
    packets.pop_front();
    return 1;
  }
  bool service = true;
  std::uintptr_t opened = 0;
  std::deque<TabletPacket> packets;
};

struct TabletFixture {
  test::FakeHost host{754, 614};
  Session s{host, 3};
  SessionTablet target{s};
  ScriptedTablet api;
  Tablet tablet{&api};
  std::vector<std::pair<int, int>> cursor;
  Tablet::Screen screen{100, 50, [this](int x, int y) { cursor.emplace_back(x, y); }};
};

TEST(Tablet, LinuxHasNoTabletLibrary) { EXPECT_EQ(find_tablet_library(), nullptr); }

TEST(Tablet, OpenSetsTheContextFields) {
  TabletFixture f;
  ASSERT_TRUE(f.tablet.open(f.target));
  const TabletContext& c = f.tablet.context();
  EXPECT_EQ(c.options, 4u);
  EXPECT_EQ(c.msg_base, 0x7FF0u);
  EXPECT_EQ(c.pkt_data, 0x0FC0u);
  EXPECT_EQ(c.move_mask, 0x0FC0u);
  EXPECT_EQ(c.btn_up_mask, 0x13u);
  EXPECT_EQ(c.out_ext_x, 10000);
  EXPECT_EQ(c.out_ext_y, 10000);
  EXPECT_EQ(f.api.opened, 1u);
  f.api.service = false;
  Tablet none{&f.api};
  EXPECT_FALSE(none.open(f.target));
}

TEST(Tablet, PacketsMovePenAndCursor) {
  TabletFixture f;
  f.tablet.open(f.target);
  // Contact with button 1 at the middle of a 754 x 614 canvas control.
  f.api.packets = {{1, 5000, 5000, 0, 0, 0}, {1, 5000, 6000, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 10, 10, 300, 0, 0}};
  f.host.width = 750;
  f.host.height = 610;
  f.tablet.handle_packet(f.target, 1, 1, f.screen);
  EXPECT_TRUE(f.s.state.tablet_active);
  EXPECT_TRUE(f.s.state.pen_down);
  EXPECT_TRUE(f.s.state.press_snapshot);
  EXPECT_EQ(f.s.state.pen_x, 100 + 170 + 375);
  EXPECT_EQ(f.s.state.pen_y, 50 + 120 + 768 - 305);
  ASSERT_EQ(f.cursor.size(), 1u);
  EXPECT_EQ(f.cursor[0], std::make_pair(645, 633));
  EXPECT_TRUE(f.s.images.has(kUndoSlot));

  // A second contact packet takes no second snapshot.
  f.s.images.free(kUndoSlot);
  f.tablet.handle_packet(f.target, 2, 1, f.screen);
  EXPECT_FALSE(f.s.images.has(kUndoSlot));
  EXPECT_EQ(f.s.state.pen_y, 50 + 120 + 768 - 366);

  // Buttons 0 and Z 0: both flags drop, the cursor stays.
  f.tablet.handle_packet(f.target, 3, 1, f.screen);
  EXPECT_FALSE(f.s.state.tablet_active);
  EXPECT_FALSE(f.s.state.pen_down);
  EXPECT_EQ(f.cursor.size(), 2u);

  // Hovering with pressure but no button: active, pen up, cursor follows.
  f.tablet.handle_packet(f.target, 4, 1, f.screen);
  EXPECT_TRUE(f.s.state.tablet_active);
  EXPECT_FALSE(f.s.state.pen_down);
  EXPECT_FALSE(f.s.state.press_snapshot);
  EXPECT_EQ(f.cursor.size(), 3u);

  // A failed read keeps the previous packet.
  f.tablet.handle_packet(f.target, 5, 1, f.screen);
  EXPECT_EQ(f.tablet.last_packet().z, 300);
}

TEST(Tablet, ScaleRoundsToNearest) {
  EXPECT_EQ(tablet_scale(5000, 750), 375);
  EXPECT_EQ(tablet_scale(1, 5000), 1);   // 0.5 rounds up
  EXPECT_EQ(tablet_scale(1, 4999), 0);
  EXPECT_EQ(tablet_scale(5000, 1000000), 500000);  // the product needs 64 bits
}

}  // namespace
}  // namespace tl
