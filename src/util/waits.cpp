/*
 * Two globals hold the wait depth and the depth the exchange started at; an exchange noted at 1
 * with one wait open inside it gives depth 2, so InsideExchangeWait is true.
 */
#include "waits.h"

namespace {
int32_t g_depth = 0;
int32_t g_exchange = -1;
}  // namespace

WaitScope::WaitScope() { ++g_depth; }
WaitScope::~WaitScope() { --g_depth; }

int32_t WaitDepth() { return g_depth; }

int32_t ExchangeDepth() { return g_exchange; }
void SetExchangeDepth(int32_t depth) { g_exchange = depth; }

bool InsideExchangeWait() { return g_exchange >= 0 && g_depth > g_exchange; }
