#include "BookCheck.h"

namespace ardelo {

QString CheckReport::text(const QString& bookLabel) const
{
    if (sound()) {
        QString verdict = QStringLiteral("%1: íntegro, %2 contatos.").arg(bookLabel).arg(contacts);
        if (awaitingKeys > 0)
            verdict += QStringLiteral(" %1 gravados por outro programa terão a chave de busca refeita pelo Ardelo.").arg(awaitingKeys);
        if (orderIndexMissing)
            verdict += QStringLiteral(" O índice da ordem dos nomes será refeito quando o Ardelo o abrir para gravar.");
        return verdict;
    }
    return QStringLiteral("%1: com problemas: %2").arg(bookLabel, problems.join(QStringLiteral("; ")));
}

void RowFaults::appendTo(QStringList& problems) const
{
    if (idsOutOfRange > 0)
        problems.append(QStringLiteral("%1 contatos com número (ID) fora da faixa").arg(idsOutOfRange));
    if (idsRepeated > 0)
        problems.append(QStringLiteral("%1 contatos com número (ID) repetido").arg(idsRepeated));
    if (withoutName > 0)
        problems.append(QStringLiteral("%1 contatos sem nome").arg(withoutName));
    if (wrongKeys > 0)
        problems.append(QStringLiteral("%1 contatos com a chave de busca (NomeChave) errada").arg(wrongKeys));
}

} // namespace ardelo
