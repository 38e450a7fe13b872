#pragma once
// Firmware upload: the byte exchange with the instrument's bootloader and the
// four ways of starting an upload (the upload window's buttons). No widgets
// here; the window gives a log and shows itself through callbacks.
//
// The bootloader speaks single bytes: "Z" (echoed), ACK (echoed), then "0" at
// 57600 baud (echoed), 0xC1 once its memory is erased, the records in their
// binary form back to back, and two verdict bytes at the end.
#include <cstdint>
#include <functional>

#include "image_files.h"
#include "util/text.h"

class MessageTable;
class QObject;

// Where an upload writes its progress lines: the upload window's log.
class UploadLog {
 public:
  virtual ~UploadLog() = default;
  virtual void Clear() = 0;
  virtual void AddLine(const Text& line) = 0;
};

inline constexpr char kPressKeyLine[] = "Press Key \"F\" on ORX 720";
inline constexpr char kLinesLoaded[] = "Zeilen geladen";
inline constexpr int32_t kBootBaud = 57600;

// Saves the printer texts before a normal upload: opens the printer texts
// window, reads from the instrument and brings the window to the front; true
// on success. The printer window lives above this layer, so whoever knows it
// (the start-up) sets this. Unset, a normal upload stops before sending:
// without the backup the instrument's printer texts would be lost.
extern std::function<bool()> ReadPrinterTextsHook;
// Saves a snapshot of the instrument before a normal upload, so the state
// before new firmware is never lost; *line names the file or why there is
// none, for the upload's log. False when it failed: the upload then stops
// before sending. The snapshot lives above this layer; the start-up and the
// command line set it. Unset, the upload goes on without one.
extern std::function<bool(Text* line)> SaveSnapshotHook;
// The region choice before an upload (true: go on). The upload window asks in
// the region window while it runs an upload and nothing else is set; the
// command line sets its own, which never shows a window. Unset, the upload
// goes on only when there is no choice to make (fewer than two candidates).
extern std::function<bool()> ChooseRegionHook;

// True while an upload runs (any start variant or the exchange itself).
bool UploadRunning();
// An upload may start: none runs and no editor is transferring.
bool UploadMayStart();

// The bootloader exchange for the given lines, over Glb's port. Lines without
// a non-blank character are skipped but counted. Messages go to log (none when
// null). Always ends with the port closed, nobody holding it and the progress
// window closed. Returns true when both verdict bytes came ("Fertig"); false
// on any "Fehler" and when refused because an exchange already runs.
bool UploadHexLines(UploadList lines, UploadLog* log);

// One upload window's sequence: its upload list, UploadError and the start
// variants. Every variant returns false when it was refused because an
// upload runs or an editor transfers, true when it ran (whatever its outcome).
// The upload window's table "StrLaden" with its built-in texts: entry 0
// "Zeilen geladen", 1 the window's caption, 2 to 8 the program image
// check's texts.
MessageTable* CreateStrLaden(QObject* owner);

class TUploadSequence {
 public:
  explicit TUploadSequence(UploadLog* log) : log_(log) {}

  UploadList Lines;  // the upload list
  bool UploadError = false;
  // The last start's exchange ended with both verdict bytes ("Fertig").
  bool Completed = false;
  // The window's table; entry 0 is "Zeilen geladen", entries 2 to 8 the
  // program image check's texts (the built-in texts when unset).
  const MessageTable* StrLaden = nullptr;
  // Shows the upload window and brings it to the front.
  std::function<void()> ShowWindow;
  std::function<void()> Repaint;

  bool RunAuto();                // BtAuto and the file watch
  bool RunStandard();            // BtDefault
  bool RunEmergency();           // BtSend
  bool RunEmergencyStandard();   // BtDefaultNot

  // Loads and checks the program image, merges the data files, logs the
  // loading lines and, without a file error, runs the exchange.
  void PrepareAndSend();
  // The file part alone: true when every file could be read and the program
  // image is well-formed; otherwise UploadError is set and "Error in data!"
  // logged. Nothing is sent.
  bool Prepare();
  // The exchange over the prepared list.
  void Send();

 private:
  bool RunNormal(bool chooseRegion);
  void Add(const Text& line);
  Text LinesLoadedText() const;
  ImageCheckTexts CheckTexts() const;

  UploadLog* log_;
  Text backupLine_;  // the snapshot's log line of the running normal upload
};
