#include "usernet/display_class.h"

DisplayClass DisplayClassOf(unsigned char statusCode) {
    switch (statusCode) {
        case 'P':
            return DisplayClass::NeedsSysop;
        case 'W':
        case 'X':
        case 'B':
            return DisplayClass::ActionPending;
        case 'C':
            return DisplayClass::SysopBusy;
        case 'D':
        case 'E':
        case 'F':
        case 'G':
        case 'H':
        case 'L':
        case 'M':
        case 'O':
        case 'S':
        case 'T':
        case 'U':
            return DisplayClass::CallerOnLine;
        case ' ':
        case 'A':
            return DisplayClass::Free;
        case '0':
        case 'N':
        case 'R':
            return DisplayClass::Down;
        default:
            return DisplayClass::Unknown;
    }
}

std::string_view DisplayClassName(DisplayClass displayClass) {
    switch (displayClass) {
        case DisplayClass::NeedsSysop:
            return "needs_sysop";
        case DisplayClass::ActionPending:
            return "action_pending";
        case DisplayClass::SysopBusy:
            return "sysop_busy";
        case DisplayClass::CallerOnLine:
            return "caller_on_line";
        case DisplayClass::Free:
            return "free";
        case DisplayClass::Down:
            return "down";
        case DisplayClass::Unknown:
            return "unknown";
        case DisplayClass::NotCurrent:
            return "not_current";
    }
    return "unknown";
}
