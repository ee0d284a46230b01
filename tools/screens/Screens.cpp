// Grabs every dialog the program opens to PNG, so that they can be looked at:
// the main window, each module's dialogs (and the dialogs their buttons open),
// every page of the data-logger dialog, the shell's dialogs, file dialogs and
// message boxes. Started by tools/screenshots.sh under Xvfb with a window
// manager, so that the PNGs show real frames and title bars.
//   morvalink_screens OUTPUT_FOLDER [--modules-only] [program switches, e.g. -i demo.vdr /Intern]
//   morvalink_screens OUTPUT_FOLDER --calibrate SERIAL [CANCEL_AT] [--silence-at STEP]
//                     [--entry-fault stuck|refuse|refuse-first] [program switches]
// With --calibrate (and MORVALINK_INSTRUMENTS=sim) it runs "Justierung" of the
// module SERIAL once on the simulated bench instead: the start dialog with
// its ports, the report in the working folder, the progress window and the
// message at the end; CANCEL_AT (a step from 1) presses "Abbrechen" there,
// --silence-at makes every simulated module of the bus fall silent there;
// --entry-fault makes the write into calibration mode fail after its read
// (the module never clears its write flag, refuses every download, or only
// the first of the write's session), and the set-up is saved after the run: the record's, the
// module's and the file's values of channel 3 are printed before and after.
#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>

#include "SimBus.h"
#include "SimCalibHardware.h"
#include "SimInstruments.h"
#include "SimLiveFramePump.h"
#include "app/AppHooks.h"
#include "app/KonfigViewForm.h"
#include "app/MainFrame.h"
#include "app/TAV_KonfigApp.h"
#include "candrv/StandIns.h"
#include "grid/CellGrid.h"
#include "grid/GridParts.h"
#include "logger/qt/PageSheet.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "moduledlgs/CalibrationStartDlg.h"
#include "platform/qt/QtProgressHooks.h"
#include "platform/qt/QtPromptHooks.h"
#include "platform/qt/QtText.h"
#include "widgets/AppDialogs.h"
#include "widgets/HelpWindow.h"

namespace {

QString g_out;
int g_count = 0;
QString g_context; // what is being grabbed (module, command), for the file names
bool g_modulesOnly = false;
int g_calibrate = -1; // serial of the module whose "Justierung" runs once
int g_cancelAt = 0;   // the step (from 1) at which "Abbrechen" is pressed; 0 never
qint64 g_cancelledAtMs = 0;
int g_silenceAt = 0;         // the step (from 1) at which the bus falls silent; 0 never
QString g_entryFault;        // "stuck", "refuse", "refuse-first" or empty
QString g_startFile;         // the set-up given with -i
int g_messages = 0;          // message boxes shown since the calibration run began
qint64 g_endMessageAtMs = 0; // when the first of them came
sim::SimInstrumentBench* g_bench = nullptr;

void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString FileSafe(QString text)
{
    text.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]+")), QStringLiteral("_"));
    return text.left(60);
}

// The window as the screen shows it, frame and title bar included; without
// a window system (offscreen) the widget draws itself.
void Grab(QWidget* window, const QString& what)
{
    window->raise();
    window->activateWindow();
    Wait(250); // the window manager maps and decorates the window
    const bool xcb = QGuiApplication::platformName() == QLatin1String("xcb");
    const auto shown = [window] {
        return window->windowHandle() && window->windowHandle()->isExposed() &&
               window->frameGeometry().height() > window->height();
    };
    for (int waited = 0; xcb && !shown() && waited < 3000; waited += 100)
        Wait(100);
    QPixmap pixmap;
    QScreen* screen = window->screen();
    if (screen != nullptr && xcb) {
        const QRect frame = window->frameGeometry();
        pixmap = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    }
    // A window the screen does not show yet: it draws itself, without its frame.
    if (pixmap.isNull() || pixmap.width() < window->width() || pixmap.height() < window->height())
        pixmap = window->grab();
    const QString name = QStringLiteral("%1/%2_%3_%4.png")
                             .arg(g_out)
                             .arg(++g_count, 3, 10, QLatin1Char('0'))
                             .arg(FileSafe(g_context), FileSafe(what));
    pixmap.save(name);
    // MORVALINK_SCREENS_EDGES=1: which widgets reach the window's bottom edge.
    if (qEnvironmentVariableIsSet("MORVALINK_SCREENS_EDGES")) {
        for (QWidget* child : window->findChildren<QWidget*>()) {
            if (!child->isVisible())
                continue;
            const QRect r(child->mapTo(window, QPoint(0, 0)), child->size());
            if (r.bottom() >= window->height() - 8)
                std::printf("    edge: %s %s (%d,%d %dx%d)\n", child->metaObject()->className(),
                            qPrintable(child->objectName()), r.x(), r.y(), r.width(), r.height());
        }
    }
    std::printf("%s  [%s] %dx%d\n", qPrintable(name), qPrintable(window->windowTitle()), pixmap.width(),
                pixmap.height());
    // Every grid that cannot show all its rows or columns at once.
    for (CCellGrid* grid : window->findChildren<CCellGrid*>()) {
        if (!grid->isVisible())
            continue;
        const bool v = grid->GetVScrollBar()->isVisible();
        const bool h = grid->GetHScrollBar()->isVisible();
        if (v || h)
            std::printf("    scroll bar: %s %s%s%s (%dx%d)\n", grid->metaObject()->className(),
                        qPrintable(grid->objectName()), v ? " vertical" : "", h ? " horizontal" : "", grid->width(),
                        grid->height());
    }
    std::fflush(stdout);
}

// Grabs the modal window that shows next (a message box, a file dialog, a
// dialog run with exec() outside the hooks) and closes it as Esc would.
void GrabNextModal(const QString& what)
{
    QTimer::singleShot(100, [what] {
        QWidget* w = QApplication::activeModalWidget();
        if (w == nullptr || qobject_cast<QProgressDialog*>(w) != nullptr)
            return;
        Grab(w, what);
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            if (QAbstractButton* escape = box->escapeButton())
                escape->click();
            else
                box->reject();
        } else if (auto* dialog = qobject_cast<QDialog*>(w)) {
            dialog->reject();
        } else {
            w->close();
        }
    });
}

// Every page of the dialog's page sheets and tab widgets, nested ones too.
void GrabPages(QDialog& dialog, QWidget* root, const QString& prefix)
{
    for (CPageSheet* sheet : root->findChildren<CPageSheet*>()) {
        if (sheet->parentWidget() == nullptr)
            continue;
        // Only the sheets directly below `root` (nested ones come through their page).
        QWidget* up = sheet->parentWidget();
        while (up != nullptr && up != root && qobject_cast<CPageSheet*>(up) == nullptr)
            up = up->parentWidget();
        if (up != root)
            continue;
        for (int i = 0; i < sheet->Count(); ++i) {
            if (!sheet->TabBar()->isTabVisible(i) || !sheet->SetActivePage(i))
                continue;
            const QString name = prefix + QLatin1Char('_') + sheet->TabBar()->tabText(i);
            Grab(&dialog, name);
            GrabPages(dialog, sheet->Page(i), name);
        }
    }
    for (QTabWidget* tabs : root->findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            Grab(&dialog, prefix + QLatin1Char('_') + tabs->tabText(i));
        }
    }
}

// Buttons that end the dialog, or whose work cannot end by itself here.
bool SkipButton(const QString& text)
{
    static const QStringList kSkip = {QStringLiteral("OK"),
                                      QStringLiteral("Abbrechen"),
                                      QStringLiteral("Schließen"),
                                      QStringLiteral("Beenden"),
                                      QStringLiteral("Ende"),
                                      QStringLiteral("Fertig"),
                                      QStringLiteral("Ja"),
                                      QStringLiteral("Nein"),
                                      QStringLiteral("Abbruch"),
                                      QStringLiteral("Einstellungen übernehmen"),
                                      QStringLiteral("Übernehmen und Schließen"),
                                      QStringLiteral("OK und Überprüfung ausführen"),
                                      QStringLiteral("Kopieren")};
    QString plain = text;
    plain.remove(QLatin1Char('&'));
    return plain.trimmed().isEmpty() || kSkip.contains(plain.trimmed());
}

// The help window a button or F1 opened, with the chapter it shows; then closed.
void GrabHelp(const QString& what)
{
    CHelpWindow* help = OpenHelpWindow();
    if (help == nullptr)
        return;
    Grab(help,
         what + QStringLiteral("_chapter_") + (help->Chapter().isEmpty() ? QStringLiteral("start") : help->Chapter()));
    help->close();
}

class GrabbingDialogs : public CQtAppDialogs {
public:
    QString GetOpenFileName(QWidget* parent, const QString& filter) override
    {
        QFileDialog dialog(parent, QString(), QString(), filter);
        dialog.setFileMode(QFileDialog::ExistingFile);
        Exec(dialog);
        return {};
    }
    QString GetSaveFileName(QWidget* parent, const QString& suggested, const QString& filter, const QString&) override
    {
        if (g_calibrate >= 0) {
            // The report of the run goes to the working folder under its suggested name.
            const QString path = QDir::current().filePath(suggested);
            std::printf("report: %s\n", qPrintable(path));
            return path;
        }
        QFileDialog dialog(parent, QString(), suggested, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        Exec(dialog);
        return {};
    }
    void ShowAbout(QWidget* parent) override
    {
        GrabNextModal(QStringLiteral("about"));
        CQtAppDialogs::ShowAbout(parent);
    }
    bool EditAppendDbcList(QWidget* parent, std::vector<std::string>& files) override
    {
        GrabNextModal(QStringLiteral("append_dbc"));
        return CQtAppDialogs::EditAppendDbcList(parent, files);
    }
    // Nothing is started: the program shows what it says when the program is missing.
    bool StartDetached(const QString& program, const QStringList&) override
    {
        std::printf("(not started: %s)\n", qPrintable(program));
        return false;
    }
    bool OpenDocument(const QString& path, const QString& dest, std::function<void()>) override
    {
        std::printf("(not opened: %s#%s)\n", qPrintable(path), qPrintable(dest));
        return true;
    }
    // Shows the dialog, grabs it and its pages, presses its buttons (one
    // level deep: the dialogs those open are grabbed and closed), and closes it.
    int Exec(QDialog& dialog) override
    {
        FixSizeUnlessResizable(dialog);
        dialog.setModal(true);
        dialog.show();
        const QString name = QString::fromLatin1(dialog.metaObject()->className());
        if (m_depth == 0)
            Wait(1500); // live values arrive (the slowest channels send once a second)
        Grab(&dialog, name);
        if (g_calibrate >= 0)
            return ExecForCalibration(dialog, name);
        GrabPages(dialog, &dialog, name);
        if (m_depth == 0 && dialog.property("helpChapter").isValid()) {
            // F1 as the user presses it in the dialog: the help window at the dialog's chapter.
            QWidget* target = dialog.focusWidget() != nullptr ? dialog.focusWidget() : &dialog;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
            GrabHelp(name + QStringLiteral("_F1"));
        }
        if (m_depth == 0 && qobject_cast<QFileDialog*>(&dialog) == nullptr) {
            ++m_depth;
            const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
            for (QPointer<QPushButton> b : buttons) {
                if (!dialog.isVisible())
                    break;
                if (b.isNull() || !b->isVisible() || !b->isEnabled() || SkipButton(b->text()))
                    continue;
                if (qobject_cast<QDialog*>(b->window()) != &dialog)
                    continue;
                const QString saved = g_context;
                g_context += QLatin1Char('_') + name + QLatin1Char('_') + b->text().remove(QLatin1Char('&'));
                std::printf("  press \"%s\"\n", qPrintable(b->text()));
                b->click();
                Wait(50);
                GrabHelp(QStringLiteral("help"));
                g_context = saved;
            }
            --m_depth;
        }
        if (dialog.isVisible())
            dialog.reject();
        return QDialog::Rejected;
    }

private:
    // The calibration run: the module dialog's "Justierung" pressed once, the
    // start dialog confirmed with the simulated bench's ports.
    int ExecForCalibration(QDialog& dialog, const QString& name)
    {
        if (auto* start = qobject_cast<CCalibrationStartDlg*>(&dialog)) {
            if (auto* source = start->findChild<QLineEdit*>(QString::number(IDC_CALSTART_SOURCE_PORT));
                source && source->isEnabled())
                source->setText(QStringLiteral("COM%1").arg(sim::SimInstrumentBench::kSourceCom));
            start->accept();
            return start->result();
        }
        for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
            if (b->text().remove(QLatin1Char('&')) != QStringLiteral("Justierung") || !b->isEnabled())
                continue;
            g_context += QLatin1Char('_') + name + QStringLiteral("_Justierung");
            std::printf("  press \"%s\"\n", qPrintable(b->text()));
            const qint64 started = QDateTime::currentMSecsSinceEpoch();
            g_messages = 0;
            b->click();
            if (g_cancelledAtMs > 0)
                std::printf("  the run ended %lld ms after \"Abbrechen\"\n",
                            static_cast<long long>(QDateTime::currentMSecsSinceEpoch() - g_cancelledAtMs));
            // What the run left: its messages, the module's state, the bench's switches.
            const CModule* module = nullptr;
            for (int i = 0; g_pConfiguration && i < g_pConfiguration->GetModuleCount(); ++i)
                if (std::atoi(g_pConfiguration->GetModule(i)->GetSerialNumberText().c_str()) == g_calibrate)
                    module = g_pConfiguration->GetModule(i);
            std::printf("  the run took %lld ms; %d message(s); module %s; switches on: %zu\n",
                        static_cast<long long>(QDateTime::currentMSecsSinceEpoch() - started), g_messages,
                        module == nullptr    ? "?"
                        : module->IsInSync() ? "in sync"
                                             : "NOT in sync",
                        g_bench && g_bench->calib ? g_bench->calib->SwitchesOn().size() : size_t{0});
            std::fflush(stdout);
            break;
        }
        // The thermo service dialog: its automatic adjustment runs on the
        // dialog's timers; wait for the message that ends it.
        for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
            if (b->text().remove(QLatin1Char('&')) != QStringLiteral("Automatikjustierung hier") || !b->isEnabled())
                continue;
            std::printf("  press \"%s\"\n", qPrintable(b->text()));
            const qint64 started = QDateTime::currentMSecsSinceEpoch();
            g_messages = 0;
            b->click();
            for (int i = 0; i < 6000 && g_messages == 0; ++i)
                Wait(100);
            Wait(3000); // a second message would show by now
            if (g_cancelledAtMs > 0)
                std::printf("  the run ended (its message shown) %lld ms after \"Abbrechen\"\n",
                            static_cast<long long>(g_endMessageAtMs - g_cancelledAtMs));
            std::printf("  the run took %lld ms; %d message(s); switches on: %zu\n",
                        static_cast<long long>(g_endMessageAtMs - started), g_messages,
                        g_bench && g_bench->calib ? g_bench->calib->SwitchesOn().size() : size_t{0});
            std::fflush(stdout);
            break;
        }
        Grab(&dialog, name + QStringLiteral("_after"));
        dialog.reject();
        return QDialog::Rejected;
    }

    int m_depth = 0;
};

// The progress window of the calibration run: grabbed at its first steps and
// at the step where "Abbrechen" is pressed.
void WatchProgress()
{
    static int grabs = 0;
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(w);
            if (progress == nullptr || !progress->isVisible())
                continue;
            const int step = progress->value() + 1;
            if (grabs < 2 && step >= 2 * grabs + 1) {
                ++grabs;
                Grab(progress, QStringLiteral("progress_step%1").arg(step));
            }
            if (g_silenceAt > 0 && step >= g_silenceAt) {
                Grab(progress, QStringLiteral("progress_silent_step%1").arg(step));
                std::printf("  the bus falls silent at step %d\n", step);
                for (sim::SimCcpModule* module : sim::SimBus::Instance().CcpModules())
                    module->Faults().silent = true;
                if (g_bench != nullptr && g_bench->calib)
                    g_bench->calib->Module().Faults().silent = true;
                g_silenceAt = 0;
            }
            if (g_cancelAt > 0 && step >= g_cancelAt && !progress->wasCanceled() && g_cancelledAtMs == 0) {
                Grab(progress, QStringLiteral("progress_cancel_step%1").arg(step));
                std::printf("  press \"Abbrechen\" at step %d\n", step);
                g_cancelledAtMs = QDateTime::currentMSecsSinceEpoch();
                QPushButton* button = progress->findChild<QPushButton*>();
                // MORVALINK_SCREENS_CLICK=1: a click of the X server's pointer on the button, as a user's.
                if (button != nullptr && qEnvironmentVariableIsSet("MORVALINK_SCREENS_CLICK")) {
                    const QPoint at = button->mapToGlobal(button->rect().center());
                    QProcess::startDetached(QStringLiteral("xdotool"),
                                            {QStringLiteral("mousemove"), QString::number(at.x()),
                                             QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
                } else {
                    progress->cancel();
                }
            }
        }
    });
    timer->start(200);
}

class GrabbingPrompts : public platform::QtPromptHooks {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned type) override
    {
        if (g_calibrate >= 0) {
            if (++g_messages == 1)
                g_endMessageAtMs = QDateTime::currentMSecsSinceEpoch();
            std::printf("  message %d: %s\n", g_messages,
                        qPrintable(platform::ToQString(text).replace(QLatin1Char('\n'), QStringLiteral(" | "))));
        }
        GrabNextModal(QStringLiteral("message"));
        return QtPromptHooks::MessageBox(text, caption, type);
    }
};

// Channel 3 of the module under calibration as the record, the simulated
// module and the saved set-up hold it.
void PrintChannelThree(const char* when, const CModule& record, sim::SimCcpModule* module)
{
    const CModuleChannel& ch = record.ChannelTable().Channel(2);
    std::printf("  %s: record SKALIERUNG_3 %g OFFSET_3 %g EINHEIT_3 \"%s\" (%s)\n", when, ch.GetScale(), ch.GetOffset(),
                ch.GetUnit().c_str(), record.IsInSync() ? "in sync" : "NOT in sync");
    if (module != nullptr) {
        std::lock_guard<std::recursive_mutex> lock(module->Mutex());
        const uint32_t at = module->Config().channelAddress + 2 * CModuleChannel::kSize;
        double offset = 0, scale = 0;
        module->Memory().Read(at + 44, reinterpret_cast<uint8_t*>(&offset), 8);
        module->Memory().Read(at + 52, reinterpret_cast<uint8_t*>(&scale), 8);
        std::printf("  %s: module SKALIERUNG_3 %g OFFSET_3 %g\n", when, scale, offset);
    }
    QFile file(g_startFile);
    if (!g_startFile.isEmpty() && file.open(QIODevice::ReadOnly)) {
        const QString section = QStringLiteral("MODUL_VERSIONSNUMMER = %1").arg(g_calibrate);
        const QStringList lines = QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"));
        const qsizetype at = lines.indexOf(section);
        for (qsizetype i = at; at >= 0 && i < lines.size() && !lines[i].startsWith(QLatin1Char('[')); ++i)
            if (lines[i].startsWith(QLatin1String("SKALIERUNG_3 ")) ||
                lines[i].startsWith(QLatin1String("OFFSET_3 ")) || lines[i].startsWith(QLatin1String("EINHEIT_3 ")))
                std::printf("  %s: file %s\n", when, qPrintable(lines[i]));
    }
    std::fflush(stdout);
}

sim::SimCcpModule* SimModuleAt(int serial)
{
    for (sim::SimCcpModule* m : sim::SimBus::Instance().CcpModules())
        if (m->Config().station == serial)
            return m;
    return nullptr;
}

void ArmEntryFault(sim::SimCcpModule* module)
{
    sim::SimModuleMemory* side = module ? sim::SimBus::Instance().ModuleSideOf(*module) : nullptr;
    if (side == nullptr) {
        std::fprintf(stderr, "no module side to give the fault to\n");
        return;
    }
    const QString fault = g_entryFault;
    side->afterNextRead = [fault](sim::SimModuleMemory& memory) {
        std::printf("  the module's write fails from now on (%s)\n", qPrintable(fault));
        if (fault == QLatin1String("stuck"))
            memory.writeFlag.clearAfterReads = -1;
        else if (fault == QLatin1String("refuse"))
            memory.RefuseDownloads(-1);
        else // the first download of the next session: the write back goes through
            memory.afterNextConnect = [](sim::SimModuleMemory& m) { m.RefuseDownloads(1); };
    };
}

void RunCalibration(CTAV_KonfigView& view)
{
    // The calibration module joins the set-up as a bus search would add it.
    uint8_t ident[48] = {};
    std::memcpy(ident + 32, "CalibHw", 7);
    g_pConfiguration->AddModule(std::make_unique<CModule>(ident, sizeof ident, sim::SimCalibHardware::kDefaultStation,
                                                          0, kProtocolCcp, kTransportCan, nullptr, nullptr),
                                false);
    const int count = g_pConfiguration->GetModuleCount();
    for (int i = 0; i < count; ++i) {
        const CModule* module = g_pConfiguration->GetModule(i);
        if (std::atoi(module->GetSerialNumberText().c_str()) != g_calibrate)
            continue;
        view.Grid()->MoveToRow(view.Grid()->ModuleToRow(i));
        QApplication::processEvents();
        g_context = platform::ToQString(module->GetDesignation()) + QStringLiteral("_Kalibrierung");
        WatchProgress();
        sim::SimCcpModule* simulated = SimModuleAt(g_calibrate);
        if (!g_entryFault.isEmpty()) {
            PrintChannelThree("before", *module, simulated);
            ArmEntryFault(simulated);
        }
        if (QPushButton* b = view.Button(IDC_CHANNEL_SETTINGS); b && b->isEnabled())
            b->click();
        if (!g_entryFault.isEmpty()) {
            // "Speichern" as the engineer would press it next.
            theApp->GetMainFrame()->RunCommand(ID_FILE_SAVE);
            std::printf("  \"Speichern\" pressed\n");
            PrintChannelThree("after", *g_pConfiguration->GetModule(i), simulated);
        }
        return;
    }
    std::fprintf(stderr, "no module %d in the set-up\n", g_calibrate);
}

void Run(CTAV_KonfigApp& app, CTAV_KonfigView& view)
{
    CMainFrame* frame = app.GetMainFrame();
    frame->resize(1100, 700);
    g_context = QStringLiteral("main");
    Grab(frame, QStringLiteral("window"));
    if (g_calibrate >= 0) {
        RunCalibration(view);
        return;
    }
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(view.Grid(), &press);
        GrabHelp(QStringLiteral("F1"));
    }

    // Each module's dialogs, as "Kanaleinstellungen" and "Moduleinstellungen" open them.
    const int count = g_pConfiguration ? g_pConfiguration->GetModuleCount() : 0;
    for (int i = 0; i < count; ++i) {
        const CModule* module = g_pConfiguration->GetModule(i);
        view.Grid()->MoveToRow(view.Grid()->ModuleToRow(i));
        QApplication::processEvents();
        for (int id : {IDC_CHANNEL_SETTINGS, IDC_MODULE_SETTINGS}) {
            g_context = platform::ToQString(module->GetDesignation()) + QLatin1Char('_') +
                        (id == IDC_CHANNEL_SETTINGS ? QStringLiteral("Kanal") : QStringLiteral("Modul"));
            if (QPushButton* b = view.Button(id); b && b->isEnabled())
                b->click();
        }
    }

    if (g_modulesOnly)
        return;
    // The view's other buttons and the menu commands that open a dialog.
    view.Grid()->MoveToRow(0);
    for (int id : {IDC_GLOBAL_SETTINGS, IDC_SEARCH, IDC_HELP}) {
        g_context = QStringLiteral("view_%1").arg(id);
        if (QPushButton* b = view.Button(id); b && b->isEnabled())
            b->click();
        GrabHelp(QStringLiteral("help"));
    }
    for (int id :
         {ID_FILE_OPEN, ID_FILE_SAVE_AS, ID_FILE_APPEND_DBC, ID_MODULE_NEW, ID_MODULE_COPY_TO, ID_TOOLS_MULTICOPY,
          ID_TOOLS_ID_NUMBERING, ID_TOOLS_ID_OVERLAP, ID_TOOLS_MODULE_INFO, ID_TOOLS_MODULE_STATUS,
          ID_TOOLS_MODULE_BAUDRATE, ID_TOOLS_SERVICE, ID_IMPORT_PLAN, ID_HELP_ONLINE, ID_APP_ABOUT}) {
        QAction* action = frame->Action(id);
        g_context = QStringLiteral("menu_") + (action ? action->text() : QString::number(id));
        if (action != nullptr && frame->IsCommandAllowed(id))
            frame->RunCommand(id);
        GrabHelp(QStringLiteral("help"));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: morvalink_screens OUTPUT_FOLDER [switches]\n");
        return 2;
    }
    g_out = args.takeAt(1);
    if (args.size() > 1 && args[1] == QLatin1String("--modules-only")) {
        g_modulesOnly = true;
        args.removeAt(1);
    }
    if (args.size() > 2 && args[1] == QLatin1String("--calibrate")) {
        g_calibrate = args[2].toInt();
        args.remove(1, 2);
        bool number = false;
        const int cancelAt = args.size() > 1 ? args[1].toInt(&number) : 0;
        if (number) {
            g_cancelAt = cancelAt;
            args.removeAt(1);
        }
        if (args.size() > 2 && args[1] == QLatin1String("--silence-at")) {
            g_silenceAt = args[2].toInt();
            args.remove(1, 2);
        }
        if (args.size() > 2 && args[1] == QLatin1String("--entry-fault")) {
            g_entryFault = args[2];
            args.remove(1, 2);
        }
    }
    QDir().mkpath(g_out);
    if (const qsizetype i = args.indexOf(QStringLiteral("-i")); i >= 0 && i + 1 < args.size())
        g_startFile = args[i + 1];

    const std::string simError = sim::AttachSimulatedModulesFromEnvironment();
    if (!simError.empty())
        std::fprintf(stderr, "%s\n", simError.c_str());
    std::string instrumentError;
    auto instruments = sim::StartSimulatedInstrumentsFromEnvironment(&instrumentError);
    g_bench = instruments.get();
    if (!instrumentError.empty())
        std::fprintf(stderr, "%s\n", instrumentError.c_str());
    QTimer liveFrames;
    sim::StartLiveFramePump(liveFrames);
    GrabbingPrompts prompts;
    platform::QtProgressHooks progress;
    progress.SetParentProvider([]() -> QWidget* { return theApp ? theApp->GetMainFrame() : nullptr; });
    GrabbingDialogs dialogs;
    SetAppDialogs(&dialogs);
    const std::unique_ptr<CAppHooks> hooks = InstallAppHooks(AppFront::Caller);

    AppStartOptions options = AppStartOptions::FromProcess();
    options.arguments = args;
    CTAV_KonfigView* view = nullptr;
    options.createView = [&view](CTAV_KonfigApp& app) -> IKonfigView* { return view = new CTAV_KonfigView(app); };
    int code = 1;
    {
        CTAV_KonfigApp app(std::move(options));
        if (app.InitInstance() && app.GetMainFrame() && view) {
            prompts.SetParentWindow(app.GetMainFrame());
            QTimer::singleShot(500, [&] {
                Run(app, *view);
                std::printf("%d pictures in %s\n", g_count, qPrintable(g_out));
                code = 0;
                QCoreApplication::exit(0);
            });
            qapp.exec();
        }
        SetAppDialogs(nullptr);
        app.ExitInstance();
    }
    g_bench = nullptr;
    instruments.reset();
    sim::SimBus::Instance().Clear();
    return code;
}
