#include "WinProgressArea.h"

#include <commctrl.h>

#include <string>

#include "WinText.h"

namespace tressik::admin {

void TWinProgressArea::Create(HWND window, HINSTANCE instance) {
  FWindow = window;
  // A long path keeps its end, the file's own name, in sight.
  FText = CreateWindowExW(0, WC_STATICW, L"",
                          WS_CHILD | SS_LEFT | SS_PATHELLIPSIS | SS_NOPREFIX | WS_CLIPSIBLINGS, 0,
                          0, 0, 0, window, nullptr, instance, nullptr);
  FBar = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | PBS_SMOOTH | WS_CLIPSIBLINGS, 0, 0, 0,
                         0, window, nullptr, instance, nullptr);
  if (FBar != nullptr) SendMessageW(FBar, PBM_SETRANGE32, 0, 100);
}

void TWinProgressArea::SetFont(HFONT font) {
  if (FText != nullptr) SendMessageW(FText, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

void TWinProgressArea::Place(const TFormLayout& layout, TLayoutSize design, TLayoutSize pixels,
                             unsigned dpi) {
  const auto place = [&](HWND control, const TLayoutRect& inPanel) {
    if (control == nullptr) return;
    TLayoutRect inClient = inPanel;
    inClient.left += layout.panel.left;
    inClient.top += layout.panel.top;
    const TPixelRect at = ToPixels(inClient, design, pixels, dpi);
    MoveWindow(control, at.left, at.top, at.right - at.left, at.bottom - at.top, TRUE);
  };
  place(FText, layout.progressText);
  place(FBar, layout.progressBar);
}

void TWinProgressArea::Watch(const TWorkProgress* progress) {
  FProgress = progress;
  if (progress == nullptr) {
    KillTimer(FWindow, kTimerId);
    Hide();
    return;
  }
  SetTimer(FWindow, kTimerId, static_cast<UINT>(TWorkProgress::kLookEvery.count()), nullptr);
}

void TWinProgressArea::Hide() {
  if (FText != nullptr) ShowWindow(FText, SW_HIDE);
  if (FBar != nullptr) ShowWindow(FBar, SW_HIDE);
}

void TWinProgressArea::Look() {
  const std::optional<TProgressReport> report =
      FProgress != nullptr ? FProgress->Report(TWorkProgress::TClock::now()) : std::nullopt;
  RECT bar{};
  if (FText == nullptr || FBar == nullptr || !report || !GetClientRect(FBar, &bar) ||
      bar.right == 0) {
    Hide();
    return;
  }
  SetWindowTextW(FText, ToWide(report->text).c_str());
  // Of unknown size, the bar only shows that work goes on.
  const bool marquee = report->size < 0;
  if (marquee != FMarquee) {
    const LONG_PTR style = GetWindowLongPtrW(FBar, GWL_STYLE);
    SetWindowLongPtrW(FBar, GWL_STYLE, marquee ? (style | PBS_MARQUEE) : (style & ~PBS_MARQUEE));
    SendMessageW(FBar, PBM_SETMARQUEE, marquee ? TRUE : FALSE, 0);
    FMarquee = marquee;
  }
  if (!marquee) SendMessageW(FBar, PBM_SETPOS, static_cast<WPARAM>(report->Percent()), 0);
  ShowWindow(FText, SW_SHOWNA);
  ShowWindow(FBar, SW_SHOWNA);
}

}  // namespace tressik::admin
