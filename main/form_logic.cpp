#include "main/form_logic.h"

#include <algorithm>

#include "storage/display_text.h"
#include "storage/errors.h"
#include "storage/path.h"
#include "storage/record_file.h"

namespace zelvo {
namespace {

// The wait cursor while it lives.
class WaitCursor {
 public:
  explicit WaitCursor(FormView& form) : form_(form) { form_.SetWaitCursor(true); }
  ~WaitCursor() { form_.SetWaitCursor(false); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  FormView& form_;
};

}  // namespace

std::string ConvertingText(std::uint16_t percent) {
  return layout::kProgressPrefix + std::to_string(percent) + layout::kProgressSuffix;
}

std::optional<std::string> DroppedChoice(const std::vector<std::string>& paths) {
  if (paths.size() != 1 || paths[0].empty() || KindOfName(paths[0]) == FileKind::kFolder) {
    return std::nullopt;
  }
  return paths[0];
}

std::string ErrorBoxText(std::string_view message) { return DisplayText(message) + '.'; }

FontFit FitFont(std::size_t family_count, int pixels,
                const std::function<bool(std::size_t family)>& draws_as_is,
                const std::function<bool(std::size_t family, int pixels)>& texts_fit) {
  for (std::size_t family = 0; family < family_count; ++family) {
    if (draws_as_is(family) && texts_fit(family, pixels)) return {family, pixels};
  }
  const std::size_t stand_in = family_count - 1;
  int height = pixels;
  while (height > kSmallestFontPixels && !texts_fit(stand_in, height)) --height;
  return {stand_in, height};
}

Rgb StatusColour(Rgb window, Rgb text) {
  const int lightest = std::max({window.red, window.green, window.blue});
  const int darkest = std::min({window.red, window.green, window.blue});
  constexpr int kFullLight = 255;
  return lightest + darkest < kFullLight ? text : Rgb{0, 0, 0};
}

void ShowCurrentException(ErrorDisplay& display) noexcept {
  try {
    display.ShowError(ErrorBoxText(CurrentExceptionMessage()));
  } catch (...) {
    // The box itself failed (memory ran out while building it); there is
    // no other way left to tell the user, and the event loop goes on.
  }
}

ChosenFile SplitChosenName(std::string_view full_name) {
  return {PathFolder(full_name), BareFileName(full_name)};
}

void BrowseAndConvert(FormView& form, FileSet& files) {
  const std::optional<std::string> full_name = form.ChooseFile();
  if (!full_name) return;
  const ChosenFile chosen = SplitChosenName(*full_name);
  form.SetStatus(kConvertingStatus);
  form.SetFileName(chosen.bare_name);
  const WaitCursor busy(form);
  // The conversion holds the event loop: the window is drawn whole once
  // before it starts, and kept alive while it runs.
  form.PaintNow();
  // Each report is drawn at once, but only one that changes the
  // percentage: a large collection reports thousands of times, and most
  // reports repeat the last one.
  std::optional<std::uint16_t> shown;
  ConversionRun(files, chosen.folder, chosen.bare_name, [&](std::uint16_t percent) {
    form.KeepAlive();
    if (shown == percent) return;
    shown = percent;
    form.ShowProgress(percent, ConvertingText(percent));
  });
  form.SetStatus(kDoneStatus);
}

}  // namespace zelvo
