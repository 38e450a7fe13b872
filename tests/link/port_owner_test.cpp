// Who has the port: leases, the holder and its signal.
#include <gtest/gtest.h>

#include <vector>

#include "link/port_owner.h"
#include "sim_rig.h"
#include "util/waits.h"

// A lease gives the port back when it is destroyed. An inner lease at the same depth does not give
// it back, and a moved-from lease no longer holds anything.
TEST(PortOwner, LeaseIsGivenBackWhenItGoesAndOnlyThen) {
  PortOwner owner;
  {
    PortLease outer = owner.TryAcquire();
    ASSERT_TRUE(outer.Granted());
    EXPECT_TRUE(owner.InUse());
    // While a lease is held, the exchange depth is the current wait depth; with no lease it is -1.
    EXPECT_EQ(ExchangeDepth(), WaitDepth());
    {
      // The exchange's own calls, at its depth, lease again inside it.
      const PortLease inner = owner.TryAcquire();
      EXPECT_TRUE(inner.Granted());
    }
    EXPECT_TRUE(owner.InUse()) << "the outer lease still holds the port";
    PortLease moved = std::move(outer);
    EXPECT_FALSE(outer.Granted());
    EXPECT_TRUE(owner.InUse());
  }
  EXPECT_FALSE(owner.InUse());
  EXPECT_EQ(ExchangeDepth(), -1);
}

// Inside a wait of the running exchange, every kind of lease is refused, and the refused transfer
// is recorded.
TEST(PortOwner, LeaseAskedForInsideAWaitOfTheExchangeIsRefused) {
  PortOwner owner;
  const PortLease exchange = owner.TryAcquire();
  ASSERT_TRUE(exchange.Granted());
  bool granted = true;
  {
    WaitScope wait;  // a click handled while the exchange waits
    EXPECT_TRUE(InsideExchangeWait());
    granted = owner.TryAcquire().Granted();
    EXPECT_FALSE(owner.TryAcquire(PortUse::Transfer).Granted());
    EXPECT_TRUE(owner.TransferRefused());
    EXPECT_FALSE(owner.TryAcquire(PortUse::Upload).Granted());
  }
  EXPECT_FALSE(granted);
  EXPECT_FALSE(owner.UploadRunning()) << "a refused lease counts for nothing";
}

// Only one transfer lease may exist at a time. A plain lease at the same depth is still granted,
// and a granted transfer clears the refusal mark.
TEST(PortOwner, SecondTransferIsRefusedWhileOneRuns) {
  PortOwner owner;
  PortLease first = owner.TryAcquire(PortUse::Transfer);
  ASSERT_TRUE(first.Granted());
  EXPECT_FALSE(owner.TransferRefused());
  EXPECT_TRUE(owner.TransferRunning());
  EXPECT_FALSE(owner.TryAcquire(PortUse::Transfer).Granted());
  EXPECT_TRUE(owner.TransferRefused());
  EXPECT_TRUE(owner.TryAcquire().Granted()) << "a plain exchange at the same depth is not a transfer";
  first.Release();
  EXPECT_FALSE(owner.TransferRunning());
  EXPECT_TRUE(owner.TryAcquire(PortUse::Transfer).Granted());
  EXPECT_FALSE(owner.TransferRefused());
}

// Window leases are counted: WindowBusy stays true until the last one is gone. Assigning an empty
// lease releases a.
TEST(PortOwner, WindowLeaseMarksTheWindowsBusyWithoutTakingThePort) {
  PortOwner owner;
  PortLease a = owner.TryAcquire(PortUse::Window);
  PortLease b = owner.TryAcquire(PortUse::Window);
  EXPECT_TRUE(owner.WindowBusy());
  EXPECT_FALSE(owner.InUse());
  a = PortLease();
  EXPECT_TRUE(owner.WindowBusy()) << "the other window still transfers";
  b.Release();
  EXPECT_FALSE(owner.WindowBusy());
}

// holderChanged fires only when the holder actually changes, and a lease ending does not change
// the holder.
TEST(PortOwner, HolderChangesAreAnnounced) {
  PortOwner owner;
  std::vector<PortHolder> seen;
  QObject::connect(&owner, &PortOwner::holderChanged, [&](PortHolder h) { seen.push_back(h); });
  owner.SetHolder(PortHolder::Terminal);
  owner.SetHolder(PortHolder::Terminal);  // no change, no signal
  {
    // An exchange takes the port from the terminal loop.
    const PortLease lease = owner.TryAcquire();
    owner.SetHolder(PortHolder::Parameters);
  }
  EXPECT_EQ(owner.Holder(), PortHolder::Parameters) << "the close step sets it back, not the lease";
  owner.SetHolder(PortHolder::Nobody);
  EXPECT_EQ(seen, (std::vector<PortHolder>{PortHolder::Terminal, PortHolder::Nobody,
                                           PortHolder::Parameters, PortHolder::Nobody}));
}

// After the owner is gone, the depth is -1 and releasing the surviving lease does nothing harmful.
TEST(PortOwner, LeaseOutlivingItsOwnerIsHarmless) {
  PortLease lease;
  {
    PortOwner owner;
    lease = owner.TryAcquire(PortUse::Upload);
    EXPECT_TRUE(owner.UploadRunning());
  }
  EXPECT_EQ(ExchangeDepth(), -1);
  lease.Release();
}

// The terminal window follows the holder through the signal: the channel's
// exchanges announce each change as it happens.
TEST(PortOwner, ATransferAnnouncesItsHolderAndNobodyAfter) {
  // Each channel exchange announces its holder first and then Nobody: reading a parameter block,
  // then a query.
  SimRig rig;
  std::vector<PortHolder> seen;
  QObject::connect(&rig.glb->Port, &PortOwner::holderChanged,
                   [&](PortHolder h) { seen.push_back(h); });
  QByteArray buffer;
  ASSERT_TRUE(rig.glb->ReadParameterBlock(0, 16, buffer));
  Text answer;
  ASSERT_TRUE(rig.glb->QueryInstrument("R001", &answer));
  EXPECT_EQ(seen, (std::vector<PortHolder>{PortHolder::Parameters, PortHolder::Nobody,
                                           PortHolder::Query, PortHolder::Nobody}));
  EXPECT_FALSE(rig.glb->PortInUse());
}
