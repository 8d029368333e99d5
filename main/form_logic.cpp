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

ProgressReports::ProgressReports(FormView& form, Clock::time_point (*now)())
    : form_(form), now_(now) {
  Tell();
}

ProgressReports::~ProgressReports() {
  if (done_) return;
  try {
    if (reported_ != drawn_) Draw();
    if (!told_) Tell();
  } catch (...) {
    // Memory ran out on the way to the screen; the error that ends the
    // conversion is shown all the same.
  }
}

void ProgressReports::Report(std::uint16_t percent) {
  reported_ = percent;
  if (reported_ == drawn_) return;
  if (drawn_ && now_() - drawn_at_ < std::chrono::milliseconds(kDrawEveryMs)) return;
  Draw();
}

void ProgressReports::Done() {
  if (reported_ != drawn_) Draw();
  status_ = kDoneStatus;
  form_.SetStatus(status_);
  Tell();
  done_ = true;
}

void ProgressReports::Draw() {
  drawn_ = reported_;
  drawn_at_ = now_();
  status_ = ConvertingText(*drawn_);
  form_.ShowProgress(*drawn_, status_);
  told_ = false;
  if (drawn_at_ - told_at_ >= std::chrono::milliseconds(kTellEveryMs)) Tell();
}

void ProgressReports::Tell() {
  form_.TellStatus(status_);
  told_ = true;
  told_at_ = now_();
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
  ProgressReports reports(form);
  ConversionRun(files, chosen.folder, chosen.bare_name, [&](std::uint16_t percent) {
    form.KeepAlive();
    reports.Report(percent);
  });
  reports.Done();
}

}  // namespace zelvo
