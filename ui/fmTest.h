#pragma once
// The main window: a borderless, translucent window with its own title bar,
// one history graph per processor and four status bars; it hides into the
// tray. TMain wires the subsystems together; their behaviour lives in their
// own folders, and the commands of its menus and buttons in files of their
// own (WindowCommands), each given what it works on by a context bound here.
#include "common/Layout.h"
#include "cpu/CpuUsage.h"
#include "graphs/Graphs.h"
#include "monitor/ClockThread.h"
#include "monitor/SampleRing.h"
#include "monitor/SamplerThread.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Form.h"
#include "platform/Forms.h"
#include "platform/Menus.h"
#include "platform/StatusBarPro.h"
#include "platform/System.h"
#include "tray/TrayIcons.h"
#include "tray/TrayPainter.h"
#include "ui/About.h"
#include "ui/ClockView.h"
#include "ui/TickView.h"
#include "ui/WindowCommands.h"

#include <QIcon>
#include <QImage>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace settings {
struct TConfigRecord;
}

namespace ui {

class TMain : public platform::TForm {
public:
    // Creates the window and runs FormCreate. `arguments` are the command
    // line's, the program's path first. `system` gives the tick counts.
    TMain(cpu::Sampler& sampler, platform::System& system, std::string configFileName, const QStringList& arguments);
    ~TMain() override;

    // Start-up and shutdown.
    void FormCreate();
    void TimerHideTimer();
    // Found no tray at the start, the window stays open; a tray that comes
    // within this many milliseconds of that while the window has not been
    // used (no press or key in it, no second start asking for it) has the
    // window hide into it, as at a start with a tray. At login the program
    // and the panel start together.
    static constexpr int LateTrayMs = 30000;

    // The commands of the menus and buttons, in their own files.
    void ExitClick() { Exit(m_window); }
    void ShowToolClick() { ShowOrHideTool(m_window); }
    // Another start of the program on this settings file asks for the window:
    // it shows, or comes to the front. During the start-up it shows once the
    // start-up has hidden it; once the exit was chosen nothing shows.
    void ShowRequested();
    void AboutClick() { ShowAbout(m_window); }

    // The window's own behaviour (WindowBehaviour.cpp). A press with any
    // button on the title bar's picture, logo or title moves the window.
    void Image_TitleBarMouseDown(QPoint globalPos);
    void Btn_MinimizeClick();
    void Btn_CloseClick();
    // The item's tag becomes the opacity (255: no blending) and is stored.
    void Set_AlphaBlend(platform::TMenuItem& item);
    // Stay-on-top on or off, shown by the onTop panel and stored.
    void Set_onTop();
    // The whole application's activation: title and buttons navy, else silver.
    void FormActivate();
    void FormDeactivate();
    // Every key press the window receives: Ctrl+R centres the window, Ctrl+T
    // switches the detailed tray hint.
    void FormKeyDown();
    // The main popup menu's marks and enabled entries from the settings.
    void PopupMenu_MainPopup();
    // The look of every message box and input query.
    void InitializeMsgOptions();

    // The graphs' look (GraphCommands.cpp), each stored in the settings record
    // and redrawn from the history at once. The six colour entries, by their
    // Tag: the colour dialog, a warning for a colour the gradient would take
    // for the curve's (Retry opens the dialog again).
    void Set_GraphColors(platform::TMenuItem& item);
    // The four gradient entries: on with the hint's kind, or off.
    void Set_GradientCurve(platform::TMenuItem& item);
    // The three drawing styles, by their hints.
    void Set_CurveStyle(platform::TMenuItem& item);
    // The swatches of the six colour entries from the record.
    void MakeGraphCurveColorIcons();

    // The ten presets (Presets.cpp). A slot's items are reached by their
    // image index, which is the slot's number.
    void Preset_Save_Click(platform::TMenuItem& item);
    void Preset_Load_Click(platform::TMenuItem& item);
    void Preset_Load_Default_Click(platform::TMenuItem& item);
    void Preset_Delete_Click(platform::TMenuItem& item);
    // Item `index` of the three submenus shows the slot's name.
    void RefreshPresetNameOnPopupMenu(std::uint8_t index);
    // The slot's icon from its look and the present gradient table: into
    // image `index` and into the slot's pixels.
    void GenerateAndStorePresetIcon(std::uint8_t index);

    // The session manager's save request: save. When the session is ending
    // (`ending`: a logout, a signal), the next close request is honoured and a
    // second start no longer shows the window; the program goes on until the
    // session really ends. A checkpoint changes nothing else.
    void QueryEndSession(bool ending);
    // The logout was cancelled: close requests hide the window again and a
    // second start shows it.
    void EndSessionCancelled();
    // Stops and joins the sampler and clock threads; nothing ticks after this
    // returns.
    void StopSampling();
    // The clock panel's text for the last estimate, shown or not: "2400.00
    // MHz" with the locale's separator, "" before the first estimate.
    QString ClockText() const { return ClockView->Text(); }

    // Test seam: the layout whose tick the sampler thread runs every 500 ms; its row's
    // Timer names it. Exactly one runs, none without a layout.
    const common::TLayout* SamplingLayout() const { return Sampling->Layout(); }
    // Reads what the sampler thread published since the last pull: the last
    // tick's figures (into the view) and the ring's samples since then (to
    // OnSamples). Runs when the window shows and on every tick while it
    // shows; a command that redraws figures or graphs calls it first.
    void PullLatestTicks();
    // The ticks' usages since the last call, oldest first, and how many
    // older ones were lost (the ring holds 512 ticks). For the graphs.
    std::function<void(std::span<const monitor::TSample> samples, std::uint64_t lost)> OnSamples;

    // Processors shown: the sampler's instance count less the total
    // instance; four groups of them on a machine with more (the sampler
    // counts them so). Never narrowed.
    int CoreCount = 0;

    // Components the rest of the program (and its tests) reach by name.
    platform::TTimer TimerHide{100};
    // The wait for a late tray, after a start-up that found none.
    platform::TTrayWait TrayWait{*this, [this] { TrayCame(); }};
    std::array<platform::TImage*, 4> Graph{};
    platform::TStatusBarPro* StatusBarPro1 = nullptr;
    platform::TStatusBarPro* StatusBarPro2 = nullptr;
    platform::TStatusBarPro* StatusBarPro3 = nullptr;
    platform::TStatusBarPro* StatusBarPro4 = nullptr;
    platform::TPanel* onTop = nullptr;
    platform::TPanel* PanelTime = nullptr;
    platform::TSpeedButton* SpeedButtonAvgReset = nullptr;
    platform::TImage* Rainbow = nullptr;
    platform::TLabel* Title = nullptr;
    platform::TImage* Image_TitleBar = nullptr;
    platform::TImage* TitleLogo = nullptr;
    platform::TSpeedButton* Btn_Minimize = nullptr;
    platform::TSpeedButton* Btn_Close = nullptr;
    // Graphs and status bars; a right click on it opens PopupMenu_Main.
    QWidget* Panel_Graphs = nullptr;
    platform::TSpeedButton* About = nullptr;
    // Created hidden right after this window; gone with Exit.
    std::unique_ptr<TAboutForm> AboutForm;
    // The frame below the title bar.
    platform::TBevel* Bevel_Left = nullptr;
    platform::TBevel* Bevel_Right = nullptr;
    platform::TBevel* Bevel_Bottom = nullptr;
    std::unique_ptr<platform::TPopupMenu> PopupMenu_Main;
    std::unique_ptr<platform::TPopupMenu> PopupMenu_Tray;
    // The main menu's items that commands reach, found once when the menus
    // are built: a name the menu table lacks stops the start-up there, never
    // a click.
    struct TMainMenuItems {
        platform::TMenuItem *Gradientgraphcurve, *Gradient_Off, *Gradient_On2, *Gradient_On3, *Gradient_Rainbow;
        platform::TMenuItem *MI_LowColor, *MI_MidColor, *MI_HighColor, *CurveStyle, *MI_UpperEdgeLine;
        platform::TMenuItem *X4_On, *X4_Off, *Transparency;
    } MainItems{};
    platform::TMenuItem* ShowTool = nullptr;
    platform::TMenuItem* X4singleicon = nullptr;
    // The swatches of the graph and curve colour entries.
    std::unique_ptr<platform::TMenuImageList> ImageList_GrCuColor;
    // The presets' submenus, and their icons: one per slot, then "Default"'s.
    platform::TMenuItem* LoadPreset = nullptr;
    platform::TMenuItem* SavePreset = nullptr;
    platform::TMenuItem* DeletePreset = nullptr;
    std::unique_ptr<platform::TMenuImageList> ImageList_PresetIcons;
    tray::TTrayIcons TrayIcons;
    // Where the figures are shown (interface thread).
    std::unique_ptr<TTickView> TickView;
    // The history graphs drawn on Graph[i]'s bitmaps.
    std::unique_ptr<graphs::TGraphs> Graphs;

    // One tick's usages (percent) into the graphs of processors
    // 0..CoreCount-1, in order.
    void AppendGraphs(std::span<const double> usages);
    // Ticks that will never be drawn (lost before they were pulled): the
    // graphs' tick phases move on by `ticks`. At least 401 AppendGraphs must
    // follow.
    void SkipGraphs(std::uint64_t ticks);
    // Appends the pulled samples to the graphs, as OnSamples hands them:
    // skips the lost ones, appends the rest.
    void FeedGraphs(std::span<const monitor::TSample> samples, std::uint64_t lost);
    // The sampler thread's tray painter and its requests to this thread.
    std::unique_ptr<tray::TTrayPainter> TrayPainter;
    // The tick, its statistics and the published figures. Stopped before
    // anything it uses goes.
    std::unique_ptr<monitor::TSamplerThread> Sampling;
    // The clock estimate in StatusBarPro4's panel 1, and its thread (every
    // 2000 ms from start-up, whatever the layout).
    std::unique_ptr<TClockView> ClockView;
    std::unique_ptr<monitor::TClockThread> Clock;

    // The tray's look (TrayCommands.cpp). A click on one of the fourteen
    // colours of Trayiconcolor: its hint names the new TrayColor.
    void Set_TrayColor(platform::TMenuItem& item);
    // "Border...": the colour dialog, then Set_TrayBorderColor.
    void CLick_TrayBorderColor(platform::TMenuItem& item);
    // The frames of all tray bitmaps go from oldColor to newColor (on the
    // sampler thread, before its next tick); the border swatch shows newColor.
    void Set_TrayBorderColor(common::TColor oldColor, common::TColor newColor);
    // "On" / "Off" of X4singleicon: one icon of 2 x 2 bars or two icons.
    void Set_X4SingleIcon(platform::TMenuItem& item);
    // The mouse over Tray: with DetailedTrayHint 1 its tooltip shows the
    // last tick's figures and the clock.
    void TrayMouseMove();
    // Tells the tray painter that DetailedTrayHint changed; call after
    // every change of it.
    void DetailedTrayHintChanged();

    platform::TMenuItem* Trayiconcolor = nullptr;
    // The swatches of Trayiconcolor's items, by Tag (plain) and Tag + 1 (chosen).
    platform::TMenuImageList ImageList_TrayColor;
    // Shared by the colour commands; its options are set back after each use.
    platform::TColorDialog ColorDialog;
    // 16 x 16 scratch picture for menu swatches; its one-pixel ring stays black
    // unless a user draws another.
    platform::TBitmap IconGenerator{16, 16, common::clBlack};

    // Test seam: how many times the settings file was written (or tried) this run.
    int SaveCount() const { return m_saveCount; }

protected:
    // A close request before the exit shows or hides the window; the close
    // that goes ahead saves and ends the program. With no tray to bring the
    // window back from, a close of the shown window is the exit.
    void CloseRefused() override;
    void FormClose() override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The interface thread's handler of a request the sampler thread posted:
    // changed toolkit tray icons, the window's update while it shows, a
    // failure for the standard handler.
    void OnSamplerRequest();
    // A tray may have come while the start-up waits for one.
    void TrayCame();
    void BuildWindow();
    void BuildMenus();
    void BindWindowBehaviour();
    void HookActivation();
    void CheckTransparencyItem();
    void SetTitleColors(common::TColor color);
    // Opens PopupMenu_Main at a point of the screen.
    void OpenMainMenu(QPoint at);
    void LoadSettings();
    void SetUpGraphs(const settings::TConfigRecord& config);
    void ApplyLayout();
    void SaveSettings();
    void SetWindowHeight(int height);
    static std::vector<QIcon> Icons(const std::vector<QImage>& images);
    // The tray parts of the menus and the colour dialog, as designed.
    void BuildTrayCommands();
    // The presets' submenus and icons, as designed.
    void BuildPresets();
    // After a settings file was read: the main menu follows the record.
    void RestorePopupMenu_Main();
    // The tray colour item that names TrayColor is marked.
    void RestoreTrayColorItems();
    // Low, mid and high colour entries by the gradient's state.
    void EnableCurveColorEntries();
    // The gradient and style marks and the curve colour entries by the record.
    void MarkGradientAndStyle();
    void MakeGraphCurveColorIcons(const settings::TConfigRecord& config);
    // The record's look redrawn from the history: gradient table, the grid
    // (or not), the curves.
    void RedrawGraphs(bool grid);
    // Tray's tooltip from the sampler's last tick and the clock.
    void ShowDetailedTrayHint();

    cpu::Sampler& m_sampler;
    platform::System& m_system;
    SystemTickClock m_clock{m_system};
    std::string m_configFileName;
    QStringList m_arguments;
    QWidget* m_panelMain = nullptr;
    QWidget* m_backgroundGraph = nullptr;
    bool m_settingsReady = false;
    bool m_centreWhenShown = false;
    bool m_showWhenStarted = false;
    bool m_redrawWhenShown = false; // the look changed while hidden
    int m_saveCount = 0;
    std::unique_ptr<settings::TConfigRecord> m_lastSaved; // what the file holds since our last write
    std::uint64_t m_samplesShown = 0;                     // sequence number of the last sample given to OnSamples
    std::vector<monitor::TSample> m_samples;              // room for the ring's samples, once OnSamples is set
    // What the window commands work on.
    TWindowContext m_window{*this, PopupMenu_Main, PopupMenu_Tray, ShowTool, X4singleicon, AboutForm};
};

} // namespace ui
