// Services of the application unit that reach the album database.
#include <stdexcept>

#include "lib/AppServices.h"

QString GetDatabaseVersion() {
  throw std::runtime_error("The database layer is not part of this build yet.");
}
