#pragma once
// The engine's refusal to change a row that another transaction changed.
#include <exception>

// AError is that refusal: at once for a transaction that does not wait,
// and, for one that waits, once the other one commits. Run again, the
// statement meets the row as that one left it.
bool IsRowConflict(const std::exception& AError);
