// Control numbers, fixed image slot numbers and the brush styles' stamps. The
// values are the ones every table of the program refers to, so they stay
// numbers with names.
#pragma once

namespace tl {

enum Control : int {
  kCanvas = 0,
  kDrawButton = 1,
  kCleanButton = 2,
  kLoadButton = 3,
  kStatusText = 4,
  kSaveButton = 5,
  kProgressBar = 6,
  kTitleLabel = 7,
  kTabletLabel = 8,
  kStyleList = 9,
  kStylesLabel = 10,
  kPostProcessList = 11,
  kPostProcessLabel = 12,
  kSemiAutoCheck = 13,
  kStrokeCountField = 14,
  kStrokeCountLabel = 15,
  kOpacityField = 16,
  kOpacityLabel = 17,
  kSizeXLabel = 19,
  kSizeXField = 20,
  kSizeYLabel = 21,
  kSizeYField = 22,
  kStopCheck = 23,
  kUndoButton = 24,
  kLogoImage = 25,
  kMascotButton = 26,
  kFontList = 27,
};

enum Slot : int {
  kMascotSlot = 100,
  kLogoSlot = 101,
  kPictureSlot = 102,
  kSaveBufferSlot = 103,
  kUndoSlot = 104,
  kFirstStampSlot = 106,   // pristine stamp m (1..19) is 104 + 2m, its working copy 105 + 2m
  kFirstThumbnailSlot = 144,
  kLastThumbnailSlot = 182,   // 179..182: the styles that follow the picture's forms
  kStampThumbnailSlot = 156,  // 156 + k: stamp k + 1 again
  // The flow painter's record of the paint it laid, at the reference size and
  // without the paint's texture: what its next layer compares with the picture.
  kFlowRecordSlot = 183,
};

constexpr int stamp_slot(int m) { return 104 + 2 * m; }
constexpr int stamp_work_slot(int m) { return 105 + 2 * m; }

// Style indices 12..30 ("Brosse 1 " .. " Brosse 19 ") lay stamps 1..19; the
// brush-stamp painter reads the stamp from the current style index.
inline constexpr int kFirstBrushStyle = 12;
inline constexpr int kLastBrushStyle = 30;
constexpr bool is_brush_style(int style) { return style >= kFirstBrushStyle && style <= kLastBrushStyle; }
constexpr int stamp_of_style(int style) { return style - kFirstBrushStyle + 1; }

}  // namespace tl
