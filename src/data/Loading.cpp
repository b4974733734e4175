#include "Loading.h"

namespace kestrum {

Status loadMasterList(Database &database, ContactList &master, bool &foundNone)
{
    master.Clear();
    Recordset rs(database);
    if (Status e = rs.open())
        return e;
    if (rs.RecordCount() != 0) {
        rs.MoveLast();
        rs.MoveFirst();
        const int n = rs.RecordCount();
        std::vector<ContactItem> items(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            ContactItem &item = items[size_t(i)];
            item.Text = rs.field(0);
            for (int k = 1; k <= fieldmap::DataColumns; ++k)
                item.SubItems(k) = rs.field(k);
            rs.MoveNext();
        }
        if (rs.readError())
            return rs.readError();
        master.assign(std::move(items));
    } else {
        foundNone = true;
    }
    rs.Close();
    return {};
}

} // namespace kestrum
