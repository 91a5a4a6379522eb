#include "system/flerror/ErrorCatcherCtrl.h"
