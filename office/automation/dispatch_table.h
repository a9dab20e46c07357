// The dispatch table of the automation object: 149 rows, the dispatch identifier of a row being
// its position counted from 1. One table drives name look-up, argument coercion, the typed bus
// interface and its introspection data. A row's parameter and result types are taken from its
// handler's C++ signature, so the two cannot disagree.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "variant.h"

namespace office::automation {

class UKdrxProxy;

struct ParamSpec {
  VarType type = VarType::kEmpty;
  bool by_ref = false;
};

// Runs a row's handler with arguments already coerced to the row's types; by-reference
// arguments are changed in place.
using Handler = AutoValue (*)(UKdrxProxy& proxy, std::span<AutoValue> args);

inline constexpr std::size_t kMaxParams = 9;

struct DispatchEntry {
  const char* name = "";
  ParamSpec params[kMaxParams] = {};
  std::uint8_t param_count = 0;
  VarType result = VarType::kEmpty;
  Handler handler = nullptr;  // null: this program has no handler for the row
};

inline constexpr int kDispatchCount = 149;

// All rows, in dispatch order (row k has identifier k+1).
std::span<const DispatchEntry> DispatchTable();
// The row of a dispatch identifier, or null for one that is no row (0, 150 and above).
const DispatchEntry* FindEntry(int id);
// The identifier of the first row whose name equals `name` without regard to ASCII letter case;
// 0 when none does.
int LookUpDispatchId(std::string_view name);

// Why a call was refused before its handler ran.
enum class CallError { kNone, kMemberNotFound, kBadParamCount, kTypeMismatch, kOverflow, kNotImplemented };

// Coerces `value` to the parameter type in place; kTypeMismatch or kOverflow when it cannot.
CallError Coerce(AutoValue& value, VarType target);

// Checks the count, coerces every argument and runs the handler. On refusal `bad_argument` is the
// position of the argument at fault (or -1) and nothing ran.
CallError InvokeEntry(UKdrxProxy& proxy, int id, std::span<AutoValue> args, AutoValue& result,
                      int& bad_argument);

}  // namespace office::automation
