#pragma once
// A count written with its noun, in the current language.
#include <QString>

// The dictionary's text for ACount (AOneKey's for the singular, AManyKey's
// otherwise, as TqivLan::PluralText chooses) with the count put in its "%d".
// The count texts hold a no-break space after "%d", so that a line never
// ends between the number and its word.
QString CountText(qint64 ACount, int AOneKey, int AManyKey);
