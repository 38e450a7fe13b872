#pragma once
// The station window: a tile per slot in a grid that fills the window, the
// job in one line at the top, Start and Stop, the counters at the bottom.
// A barcode scanner types a serial number and Enter anywhere in the window.
// Everything it shows comes from a StationEngine.
#include <QDialog>
#include <QColor>
#include <QFrame>
#include <QMap>
#include <QSet>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "station/station_engine.h"

class MessageTable;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class TFormStation;

// A tile's progress: a plain bar, drawn only when its share changes (a
// styled progress bar animates on its own, many times a second, and on a
// station's large tiles that alone costs a tenth of a core).
class TTileBar : public QWidget {
  Q_OBJECT
 public:
  explicit TTileBar(QWidget* parent = nullptr);
  // Done in thousandths, or -1 while the total is unknown.
  void SetShare(int permille);
  int Share() const { return permille_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int permille_ = -1;
};

// One slot's tile. Its texts come from the window's table.
class TStationTile : public QFrame {
  Q_OBJECT
 public:
  TStationTile(int slot, TFormStation* form, QWidget* parent);
  void Show(const SlotStatus& status);
  int Slot() const { return slot_; }

  QLabel* LabelSlot;
  QLabel* LabelSerial;
  QLabel* LabelStep;
  TTileBar* ProgressBar;
  QLabel* LabelLeft;
  QLabel* LabelResult;  // "OK", "FEHLER", "bereit": a quarter of the tile's height at least
  QLabel* LabelReason;

 signals:
  void Clicked(int slot);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void ScaleFonts();
  int slot_;
  TFormStation* form_;
  QString reason_;
  QColor back_;
  // What the fonts were last fitted to.
  QSize scaledSize_;
  QString scaledResult_;
  QString scaledReason_;
};

// The job: the steps and their files. Saved into [STATION] on OK.
class TFormStationJob : public QDialog {
  Q_OBJECT
 public:
  explicit TFormStationJob(QWidget* parent = nullptr);
  void SetJob(const StationJob& job);
  StationJob Job() const;

  QCheckBox* CheckUpload;
  QLineEdit* EditImage;
  QPushButton* BtImage;
  QLabel* LabelRegion;
  QLineEdit* EditRegion;
  QPushButton* BtRegion;
  QCheckBox* CheckType;
  QLineEdit* EditTypeList;
  QPushButton* BtTypeList;
  QLabel* LabelTypeNumber;
  QSpinBox* EditTypeNumber;
  QCheckBox* CheckPrinter;
  QLineEdit* EditPrinterFile;
  QPushButton* BtPrinterFile;
  QCheckBox* CheckCompare;
  QLineEdit* EditReference;
  QPushButton* BtReference;
  QCheckBox* CheckSerial;
  QLabel* LabelHint;
  QPushButton* BtOk;
  QPushButton* BtCancel;

 private:
  void Browse(QLineEdit* edit, const char* filter);
};

// An instrument's records, newest last.
class TFormStationHistory : public QDialog {
  Q_OBJECT
 public:
  explicit TFormStationHistory(QWidget* parent = nullptr);
  QLabel* LabelSerial;
  QTableWidget* TableRecords;
  QPushButton* BtClose;
  MessageTable* StrHistory;
};

class TFormStation : public QWidget {
  Q_OBJECT
 public:
  explicit TFormStation(QWidget* parent = nullptr);
  ~TFormStation() override;

  StationEngine& Engine() { return *engine_; }
  // The stored job and slots again (after the job changed, and at start).
  void LoadSettings();
  TStationTile* Tile(int slot) const { return tiles_.value(slot); }
  // The access level from the settings store, as the main program reads it.
  static int StoredUserLevel();

  QLabel* LabelJob;
  QPushButton* BtJob;
  QWidget* PanelTiles;
  QPushButton* BtStart;
  QPushButton* BtStop;
  QLabel* LabelScan;
  QLabel* LabelDone;
  QLabel* LabelFailed;
  QLabel* LabelRate;
  MessageTable* StrStation;

  QString Word(int index) const;
  QString JobLine() const;

  void BtStartClick();
  void BtStopClick();
  void BtJobClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Rebuild();
  void LayOut();
  void ShowSlot(int slot);
  void ShowPending();
  void ShowRun();
  void ShowCounters();
  void ScanKey(QKeyEvent* key);
  void Scanned();
  void ShowHistory(int slot);

  StationEngine* engine_;
  QGridLayout* grid_;
  QMap<int, TStationTile*> tiles_;
  // Progress comes several times a second from every slot: drawn together.
  QSet<int> pending_;
  QTimer* pendingTimer_;
  QMap<int, SlotStatus> shown_;
  QString typed_;
  int userLevel_ = 0;
  bool translated_ = false;
  StationEngine::Run shownRun_ = StationEngine::Run::Stopped;
  QString iniPath_;
  QString recordTarget_;
};
