#pragma once
// Who has the port. One object answers it: the holder (the channel mode the
// terminal loop and the windows look at) and the leases an exchange takes for
// its whole length. A lease is taken with TryAcquire and given back when it is
// destroyed, so no path out of an exchange forgets to give the port back.
//
// Waits process window messages, so a click or a timer handled inside a wait
// runs on top of the exchange below it (util/waits.h). A lease asked for from
// deeper than the running exchange started is refused: it would take the port
// from under that exchange. Calls the exchange makes itself (a connection
// check, a transfer) run at its own depth and are granted.
#include <cstdint>

#include <QObject>
#include <QPointer>

// The values are the channel mode numbers the instrument tools have always used.
enum class PortHolder : int32_t {
  Nobody = 0,
  Upload = 1,      // the firmware upload
  Memory = 2,      // a text or fuel memory transfer
  Terminal = 3,    // the terminal's receive loop
  Parameters = 4,  // a parameter block transfer
  Query = 6,       // a short query
};

// What a lease is taken for.
enum class PortUse {
  Exchange,  // any conversation with the instrument
  Transfer,  // a block transfer: refused while another one (or the upload's) runs
  Upload,    // an upload sequence, from the check to the end
  Window,    // an editor window exchanging data: it and the program refuse to close
};

class PortOwner;

class PortLease {
 public:
  PortLease() = default;
  ~PortLease() { Release(); }
  PortLease(PortLease&& other) noexcept;
  PortLease& operator=(PortLease&& other) noexcept;
  PortLease(const PortLease&) = delete;
  PortLease& operator=(const PortLease&) = delete;

  bool Granted() const { return granted_; }
  explicit operator bool() const { return granted_; }
  // Gives the lease back before the end of its scope.
  void Release();

 private:
  friend class PortOwner;
  PortLease(PortOwner* owner, PortUse use) : owner_(owner), use_(use), granted_(true) {}

  QPointer<PortOwner> owner_;
  PortUse use_ = PortUse::Exchange;
  bool granted_ = false;
};

class PortOwner : public QObject {
  Q_OBJECT
 public:
  explicit PortOwner(QObject* parent = nullptr);
  ~PortOwner() override;

  PortHolder Holder() const { return holder_; }
  // The exchange holding a lease says what it does with the port; the close
  // step and the terminal set it back.
  void SetHolder(PortHolder holder);

  // Empty (not granted) when refused; see the rules above and at PortUse.
  PortLease TryAcquire(PortUse use = PortUse::Exchange);

  // An exchange runs: a lease other than a window's is out.
  bool InUse() const { return claims_ > 0; }
  bool TransferRunning() const { return count_[Index(PortUse::Transfer)] > 0; }
  // The last transfer asked for was refused.
  bool TransferRefused() const { return transferRefused_; }
  bool UploadRunning() const {
    return count_[Index(PortUse::Upload)] > 0 || holder_ == PortHolder::Upload;
  }
  // An editor window is exchanging data.
  bool WindowBusy() const { return count_[Index(PortUse::Window)] > 0; }

 signals:
  void holderChanged(PortHolder holder);
  // A lease was taken or given back (InUse, WindowBusy ... may have changed).
  void leasesChanged();

 private:
  friend class PortLease;
  static constexpr int Index(PortUse use) { return static_cast<int>(use); }
  void GiveBack(PortUse use);

  PortHolder holder_ = PortHolder::Nobody;
  int32_t claims_ = 0;
  int32_t claimDepth_ = 0;
  int32_t count_[4] = {0, 0, 0, 0};
  bool transferRefused_ = false;
};
