#pragma once
// The instrument's commands, as they go on the line. The channel adds the
// closing CR (CommandChannel::Send); a command written with its own CR says
// so where it is used.

// ---- session ----
inline constexpr char kServiceCommand[] = "WARTUNG738";  // opens the service mode
inline constexpr char kIdentityCommand[] = "R001";       // the instrument's identity line
inline constexpr char kVersionCommand[] = "R002";        // the firmware version line
inline constexpr char kReleaseCommand[] = "W904";        // ends the service mode
inline constexpr char kBootloaderCommand[] = "W901";     // starts the bootloader

// ---- memory transfers ----
inline constexpr char kReadMemoryCommand[] = "R101";        // + area + offset: 16 bytes as hex
inline constexpr char kWriteDataCommand[] = "W101";         // + 16 bytes as hex
inline constexpr char kWriteMemoryCommand[] = "W102";       // + area + offset: stores the W101 data
inline constexpr char kEraseMemoryCommand[] = "W103";       // + area + offset
inline constexpr char kUnlockMemoryCommand[] = "W104";
inline constexpr char kReadParametersCommand[] = "R10500";  // + offset
inline constexpr char kWriteParamDataCommand[] = "W105";    // + up to 16 bytes as hex
inline constexpr char kWriteParametersCommand[] = "W10600"; // + offset: stores the W105 data
inline constexpr char kStoreParametersCommand[] = "W107";

// The memory transfers send these with a CR of their own, so the channel's
// CR follows as an empty command line. The instrument has always been sent
// them so; keep them as they are.
inline constexpr char kServiceCR[] = "WARTUNG738\r";
inline constexpr char kIdentityCR[] = "R001\r";
inline constexpr char kVersionCR[] = "R002\r";
inline constexpr char kUnlockCR[] = "W104\r";

// ---- instrument language ----
inline constexpr char kReadLanguageCommand[] = "R140";
inline constexpr char kSetLanguageCommand[] = "W140";  // + position in decimal

// ---- ALV ----
inline constexpr char kAlvReadCheckCommand[] = "R182";  // answer not used
inline constexpr char kAlvReadParamsCommand[] = "R180";
inline constexpr char kAlvReadSerialCommand[] = "R181";
inline constexpr char kAlvWriteParamsCommand[] = "W180";
inline constexpr char kAlvWriteSerialCommand[] = "W181";
inline constexpr char kAlvStoreCommand[] = "W182";
