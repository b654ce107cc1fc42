#include "shell/item_style.h"

ULONG ItemStyleOf(DisplayClass displayClass) {
    switch (displayClass) {
        case DisplayClass::NeedsSysop:
            return LIS_ALERT;
        case DisplayClass::ActionPending:
            return LIS_PENDING;
        case DisplayClass::SysopBusy:
            return LIS_BUSY;
        case DisplayClass::CallerOnLine:
            return LIS_ACTIVE;
        case DisplayClass::Free:
            return LIS_IDLE;
        case DisplayClass::Down:
            return LIS_OFF;
        case DisplayClass::Unknown:
            return LIS_ODD;
        case DisplayClass::NotCurrent:
            return LIS_STALE;
        case DisplayClass::ProbablyHung:
            return LIS_STUCK;
    }
    return LIS_PLAIN;
}
