#include "store/Session.h"

namespace qvrs {

Session &session()
{
    static Session s;
    return s;
}

void resetSession()
{
    Session &s = session();
    // Close the databases before clearing, links last opened first.
    s.hostDb.reset();
    s.referenceDb.reset();
    s.ownDb.reset();
    s.nomenclatorDb.reset();
    s = Session();
}

}  // namespace qvrs
