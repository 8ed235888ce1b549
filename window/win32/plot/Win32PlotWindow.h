// The Win32 widget set's position plot: a top-level window owned by the form, the picture drawn
// with GDI (PlotPicture) in a canvas of its own, the step test's box and button, the export
// buttons and the outcome line.
#pragma once

#include "window/plot/PlotWindow.h"

#include <string>
#include <windows.h>

class Win32PlotWindow final : public TPlotWindow {
public:
    // The window is made hidden; the system destroys it with its owner, and the object then
    // stays harmless.
    Win32PlotWindow(const PositionHistory& history, HWND owner);
    ~Win32PlotWindow() override;

    void Show() override;
    // Hides the window, as its close box does: the form keeps it for the next time.
    void Close() override;
    bool Visible() const override;
    void Refresh() override;
    void ShowOutcome(const std::string& text) override;
    std::string Outcome() const override;
    // The picture as the canvas shows it, at the canvas's size, written whole or not at all.
    bool ExportPng(const std::string& path) override;

    HWND Hwnd() const { return FWindow; }
    HWND Canvas() const { return FCanvas; }
    HWND Target() const { return FTarget; }
    HWND StepButton() const { return FStepButton; }
    HWND CsvButton() const { return FCsvButton; }
    HWND PngButton() const { return FPngButton; }
    HWND OutcomeLine() const { return FOutcomeLine; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK CanvasProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK KeysProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR data);
    LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam);
    void MakeControls();
    void Layout();
    void Command(int id);
    void PaintCanvas();
    SIZE CanvasSize() const;
    std::string AskSavePath(const std::string& filter, const std::string& extension);

    HWND FWindow = nullptr;
    HWND FCanvas = nullptr;
    HWND FTargetLabel = nullptr;
    HWND FTarget = nullptr;
    HWND FStepButton = nullptr;
    HWND FCsvButton = nullptr;
    HWND FPngButton = nullptr;
    HWND FOutcomeLine = nullptr;
    HWND FLastFocus = nullptr;
    HFONT FFont;
    std::string FOutcome;
};
