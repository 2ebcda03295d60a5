// ardelo-paradox-table PATH: writes at PATH a Paradox table as the earlier
// release kept banco.db, holding two contacts, for the end-to-end test.
#include "ParadoxTable.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ardelo-paradox-table PATH\n");
        return 2;
    }
    ardelo::test::writeParadoxTable(QString::fromLocal8Bit(argv[1]), ardelo::test::ParadoxTableLayout(),
                                    {{"4", "Ana Souza", "3333-1111", "", "", ""}, {"9", "Bruno Lima", "", "", "99999-2222", ""}});
    return 0;
}
