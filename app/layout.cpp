/*
 * Turns a control number and the window's inner size into a rectangle by fixed arithmetic, with no
 * state kept between calls. The left column hangs from kLeft and kTop, the right one from the
 * window's right edge. Only the canvas changes size with the window.
 */
#include "app/layout.h"

#include "paint/ids.h"

namespace tl {

ControlRect control_rect(int control, int ww, int wh) {
  // R is where the right column starts, 130 pixels from the edge: 920 for ww = 1050.
  const int L = kLeft, T = kTop, R = ww - 130;
  switch (control) {
    case kTitleLabel: return {L - 5, 2, 150, 40};
    case kTabletLabel: return {L - 5, 40, 150, 30};
    case kMascotButton: return {L + 180, 5, 64, 64};
    case kStatusText: return {L, T - 50, 150, 30};
    case kLoadButton: return {L, T, 150, 30};
    case kFontList: return {L, T + 30, 130, 30};
    case kStylesLabel: return {L, T + 60, 150, 40};
    case kStyleList: return {L, T + 90, 140, 200};
    case kPostProcessLabel: return {ww - 260, 10, 150, 40};
    case kPostProcessList: return {ww - 260, 30, 180, 80};
    case kStopCheck: return {L, T + 300, 130, 30};
    case kDrawButton: return {L, T + 340, 100, 30};
    case kProgressBar: return {L, T + 370, 150, 15};
    case kCleanButton: return {L, T + 400, 100, 30};
    case kSemiAutoCheck: return {R, 140, 130, 30};
    case kStrokeCountLabel: return {R, 170, 80, 30};
    // 40 wide rather than 50: the ten pixels beyond R + 130 were outside the window.
    case kStrokeCountField: return {R + 90, 170, 40, 30};
    case kOpacityLabel: return {R, 210, 100, 30};
    case kOpacityField: return {R + 90, 210, 40, 30};
    case kSizeXLabel: return {R, 250, 80, 15};
    case kSizeXField: return {R + 50, 250, 40, 20};
    case kSizeYLabel: return {R, 290, 80, 15};
    case kSizeYField: return {R + 50, 290, 40, 20};
    case kUndoButton: return {R, 330, 130, 30};
    case kSaveButton: return {R, 420, 130, 30};
    case kLogoImage: return {ww - 480, 10, 150, 300};
    // Leaves 130 pixels on the right for that column and 30 below: a 1050 x 760 window gives 750 x
    // 610, ending at x = 920.
    case kCanvas: return {kCanvasX, kCanvasY, ww - 300, wh - 150};
    default: return {};
  }
}

}  // namespace tl
