/*
 * Fills a count into its singular or plural dictionary text.
 */
#include "lib/lan/CountText.h"

#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"

QString CountText(qint64 ACount, int AOneKey, int AManyKey) {
  return delphi::Format(gQivLang.PluralText(ACount, AOneKey, AManyKey), {ACount});
}
