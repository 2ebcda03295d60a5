#pragma once

namespace ardelo {

// What an engine's failure means to the contact table, whatever the engine:
// the table decides what stays pending and what to retry from this, never
// from an engine's own codes.
enum class EngineFault {
    Busy,            // held by someone else for now (a lock, a conflict): try again later
    Gone,            // the connection to the engine was lost; the next try reconnects
    Refused,         // not allowed (privileges, a read-only engine, a constraint)
    Damaged,         // the phone book is not what it should be (missing table or column, corrupt data)
    Unreachable,     // the engine cannot be reached at all (opening)
    OutcomeUnknown,  // lost while committing: the write may or may not have been done
    Other,
};

} // namespace ardelo
