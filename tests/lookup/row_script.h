// How the tables script the component for a row (answer_rows.h, sub_id_rows.h,
// fault_point_rows.h): each row's answer becomes a scripted Value, and an answer row's
// misbehaviour the Script calls that make it.
#pragma once

#include <ostream>

#include "tests/lookup/answer_rows.h"
#include "tests/lookup/fault_point_rows.h"
#include "tests/lookup/sub_id_rows.h"
#include "tests/support/scripted_component.h"
#include "tests/support/test_values.h"

namespace lookup_test {

// Rows print as their labels (row_names.h).
inline void PrintTo(const AnswerRow& row, std::ostream* out) { *out << row.label; }
inline void PrintTo(const SubIdRow& row, std::ostream* out) { *out << row.label; }
inline void PrintTo(const FaultPointRow& row, std::ostream* out) { *out << row.label; }

inline scripted::Value ScriptedValue(const ComponentAnswer& answer) {
  using scripted::Value;
  switch (answer.kind) {
    case kAnswerEmpty:
      return Value::Empty();
    case kAnswerText:
      return Value::Text(scripted::OleString(answer.text, answer.textLength));
    case kAnswerNullText:
      return Value::NullText();
    case kAnswerInteger:
      return Value::Integer(answer.integer);
    case kAnswerNull:
      return Value::Null();
    case kAnswerError:
      return Value::Error(answer.integer);
    case kAnswerNullDispatch:
      return Value::NullInterface(VT_DISPATCH);
    case kAnswerNullUnknown:
      return Value::NullInterface(VT_UNKNOWN);
    case kAnswerNewObject:
      return Value::NewObject();
    case kAnswerFaultingObject:
      return Value::FaultingObject();
    case kAnswerRefusedTag:
      return Value::Tagged(scripted::kRefusedTag, answer.integer);
    case kAnswerObjectArray:
      return Value::ObjectArray(static_cast<ULONG>(answer.integer));
  }
  return Value::Empty();
}

// The component of an answer row, asked for property.
inline void ScriptRow(const AnswerRow& row, const OLECHAR* property, scripted::Script& script) {
  if (row.misbehaviour & kComponentReleaseFaults) {
    script.FaultOnRelease();
  }
  if (row.misbehaviour & kComponentForgetsMembers) {
    script.ForgetMembers();
  }
  if (row.creationFailure != S_OK) {
    script.RefuseCreation(row.creationFailure);
  }
  if (row.misbehaviour & kComponentThrows) {
    script.Throw(property);
  } else if (row.answer.kind != kAnswerEmpty || row.result != S_OK) {
    script.Answer(property, ScriptedValue(row.answer), row.result);
  }  // else nothing scripted: VT_EMPTY with S_OK, as for any name
}

// The component of a fault-point row: its answers for the row's name and for "SubID", those
// that are not empty (an unscripted name answers VT_EMPTY all the same).
inline void ScriptRow(const FaultPointRow& row, scripted::Script& script) {
  if (row.subId.kind != kAnswerEmpty) {
    script.Answer(WIDE("SubID"), ScriptedValue(row.subId));
  }
  if (row.answer.kind != kAnswerEmpty) {
    script.Answer(row.wide, ScriptedValue(row.answer));
  }
}

}  // namespace lookup_test
