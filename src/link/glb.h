#pragma once
// TGlb: the global data module. It owns the one serial port, the command
// channel with its 100 ms tick, the shared memory images and the program-wide
// values, and it lives from start to end. The "Diagnose" window is a separate
// thin widget (TFormDiagnose) that shows the channel's log.
#include <cstdint>
#include <functional>
#include <memory>

#include <QObject>
#include <QString>

#include "channel.h"
#include "port_owner.h"
#include "pump.h"
#include "serial.h"
#include "util/build_info.h"
#include "util/dialogs.h"
#include "util/msgtable.h"
#include "util/text.h"

class SettingsStore;

// Where the channel logs: the "Diagnose" window, which logs only while visible.
class DiagnoseLog {
 public:
  virtual ~DiagnoseLog() = default;
  virtual bool Logging() const = 0;
  virtual void AddLine(const Text& line) = 0;
};

// The progress window of the transfers (a window in the program, text on the
// command line).
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void Prepare(int32_t maximum) = 0;
  virtual void Step(int32_t position) = 0;
  virtual void Close() = 0;
};

class TGlb : public QObject {
  Q_OBJECT

 private:
  // Forwards to the program's pump and counts every wait (WaitScope).
  class CountingPump : public EventPump {
   public:
    explicit CountingPump(EventPump* inner) : inner_(inner) {}
    void ProcessMessages() override;
    void ProcessPending() override;
    void Sleep(int32_t ms) override;
    int64_t NowMs() override { return inner_->NowMs(); }
    void SetTickHandler(std::function<void()> handler) override {
      inner_->SetTickHandler(std::move(handler));
    }

   private:
    EventPump* inner_;
  };
  // First, so the channel can wait on it.
  CountingPump pump_;

 public:
  TGlb(EventPump* pump, std::unique_ptr<SerialBackend> backend, QObject* parent = nullptr);
  ~TGlb() override;

  // ---- command channel ----
  TSerial Serial;
  // Waits return their outcome; its countdown and line stay readable there.
  CommandChannel Channel;
  Text& LineBuffer = Channel.LineBuffer;
  uint8_t& LastByte = Channel.LastByte;

  int32_t ComPort = 1;
  // Who has the port: the holder (the channel mode) and the exchanges' leases.
  PortOwner Port;
  PortHolder ChannelMode() const { return Port.Holder(); }
  // The terminal window is open: the tick runs its receive loop.
  bool TerminalMode() const { return terminalMode_; }
  void AttachTerminal(std::function<void(const Text& line)> memo);
  // Gives the terminal's hold on the port up; the port stays open.
  void DetachTerminal();
  std::function<void(const Text& line)> TerminalMemo;  // empty: no terminal memo
  int32_t PortCloseDelay = 0;                          // ms

  MessageTable* StrGlobalmsg = nullptr;

  void OpenPort(int32_t baud, bool sendCR);
  void SendCommand(const Text& text);
  bool ReceiveByte(int32_t ticks);
  bool ReceiveLine(int32_t ticks);
  void DiscardInput();
  void WaitSendDone();
  static constexpr int64_t kSendStallMs = 2000;
  // The 100 ms tick: counts TimeoutTicks down and runs the terminal's receive loop.
  void Timer1Timer();
  // The close step of the exchanges: optionally wait PortCloseDelay, close, holder nobody.
  void ClosePort(bool withDelay);

  // Waiting with window messages processed (all waits go through the pump,
  // which counts them: see util/waits.h).
  void ProcessMessages() { pump_.ProcessMessages(); }
  void Delay(int32_t ms) { pump_.Sleep(ms); }
  EventPump& Pump() { return pump_; }

  // ---- who holds the port ----
  // Every exchange takes a lease on Port for its whole length (see
  // port_owner.h). The terminal loop gives the port up to a lease and takes
  // it back at the first tick after the last lease was given back.
  // An exchange runs (the configuration and ALV windows' included).
  bool PortInUse() const { return Port.InUse(); }
  // Nobody but the terminal loop, which gives the port up, has it.
  bool PortFreeForExchange() const {
    return !PortInUse() &&
           (Port.Holder() == PortHolder::Nobody || Port.Holder() == PortHolder::Terminal);
  }
  // An editor window (or the upload) is exchanging data: editors refuse to close.
  bool TransferBusy() const { return Port.WindowBusy(); }
  // While the port is in use: shows the busy message ("Schnittstelle belegt")
  // and returns true. For the start of an exchange a person asked for.
  bool RefuseWhilePortInUse();

  void SetLog(DiagnoseLog* log) { log_ = log; }
  DiagnoseLog* LogSink() const { return log_; }
  bool Logging() const { return log_ && log_->Logging(); }
  void Log(const Text& line);

  // ---- the main window's shared message tables (main_tables.cpp) ----
  // Created with TGlb; the main window takes them over as its children so the
  // language files reach them under its name.
  MessageTable* StrMain = nullptr;
  MessageTable* StrError = nullptr;
  MessageTable* StrBRNmsg = nullptr;
  void CreateMainTables();  // from the constructor
  // The no-instrument message: StrError[32] + " " + CR + StrMain[21].
  Text NoInstrumentText() const;
  // What a missing answer to ReadAnswer reports: StrError[18].
  Text NoAnswerText() const { return StrError->Item(18); }

  // ---- service session (session.cpp) ----
  // The exchange mark of the configuration and ALV windows (BeginExchange).
  bool Busy() const { return exchangeLease_.Granted(); }
  Text InstrumentIdent;

  bool CheckConnection(int32_t port);
  void ReopenPort();
  bool QueryInstrument(const Text& command, Text* answer);
  void ReleaseInstrument();
  void BeginExchange(const Text& label, int32_t count);
  void EndExchange();
  void DrainInput();
  void EnterServiceMode();
  Text ReadAnswer();
  // The answer of ReadAnswer with how it ended.
  LineResult ReadAnswerLine();

  // The main window's status label Label1; the session writes it.
  Text StatusText;
  void SetStatusText(const Text& text);

  // ---- memory images and transfers (transfer.cpp) ----
  QByteArray TextMemory;
  int32_t TextMemoryLength = 0;
  QByteArray FuelMemory;
  int32_t FuelMemoryLength = 0;
  bool FuelMemoryValid = false;
  ProgressSink* Progress = nullptr;

  bool ReadTextMemory();
  bool WriteTextMemory();
  bool ReadFuelMemory(int32_t length);
  bool WriteFuelMemory();
  // buffer is grown (zero-filled) to at least count bytes.
  bool ReadParameterBlock(int32_t start, int32_t count, QByteArray& buffer);
  bool WriteParameterBlock(int32_t start, int32_t count, const QByteArray& data);
  // A transfer started while another one waits (a click processed inside the
  // wait) is refused: it returns false at once and TransferRefused says so.
  bool TransferRunning() const { return Port.TransferRunning(); }
  bool TransferRefused() const { return Port.TransferRefused(); }

  // ---- program-wide values and settings (settings.cpp) ----
  QString ProgramDir;  // with a trailing separator
  QString DataDir;     // ProgramDir + "Daten" + separator
  QString HexFilePath;
  QString HexFileName;
  QString HexFileDir;
  QString BinFilePath;
  QString UserBinPath;
  QString UserFileName = "Typlist.txt";
  QString UserFileDir;
  QString MapFileName;
  Text ProgramVersion = kProgramVersion;
  Text LanguageName;
  bool DisclaimerAccepted = false;
  bool AutoCom = false;
  int32_t UserLevel = 0;
  int32_t SavedPort = 1;
  bool PrinterReadFailed = false;
  bool EmergencyMode = false;
  Text OptionText;
  int32_t SerialNumber = 0;  // the instrument's serial number and its text (editors/serial_number.h)
  Text SerialNumberText;
  // "Set" = "1" in the settings store shows "Sprache Messgerät" in the Service menu.
  bool ShowInstrumentLanguageItem = false;

  QString IniPath() const { return ProgramDir + "Setup720.INI"; }
  // The program folder, with a trailing separator: SETUP720_HOME or the
  // folder of the program file.
  static QString ProgramFolder();
  // The creation step: folders (SETUP720_HOME or the program's folder),
  // cleared images and option text, stored level, base settings, no exchange mark.
  void InitProgramValues();
  // The settings store; null means the user's own (SettingsStore::DefaultPath()).
  SettingsStore* Registry = nullptr;
  SettingsStore& Store();
  void LoadBaseSettings();
  // False when the INI file could not be written (or read, so as not to lose it).
  bool SaveBaseSettings();
  void LoadRegistrySettings();
  void ShowHelpFile(const Text& topic);
  // How a help document found by ShowHelpFile is opened; empty: the desktop's "open".
  std::function<void(const QString& path)> OpenHelpPage;
  void SetUserFile(const QString& path);
  static bool FolderOfPathExists(const QString& path);
  // The shared file dialogs the editor windows borrow.
  TFileDialog OpenDialogTyp{FileDialogKind::Open, "TXT",
                            "Textdatei (*.txt)|*.txt|Brennstofftabelle(BRN_*.bin)|BRN_*.bin|"
                            "Hauptprogramm(*.bin)|*.bin|Alle Dateien (*.*)|*.*"};
  TFileDialog SaveDialogtyp{FileDialogKind::Save, "TXT",
                            "Textdatei (*.txt)|*.txt|Alle Dateien (*.*)|*.*"};

 signals:
  void statusTextChanged(const QString& text);

 private:
  void TakePortForTerminal();
  void ReadTerminalInput();

  DiagnoseLog* log_ = nullptr;
  bool terminalMode_ = false;
  PortLease exchangeLease_;  // BeginExchange's, given back by EndExchange
};

// The one instance, created at start (tests create their own).
extern TGlb* Glb;
