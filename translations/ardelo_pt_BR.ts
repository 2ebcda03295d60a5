<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>Ardelo</name>
    <message>
        <source>Record locked by another user.</source>
        <translation>O contato está sendo alterado por outro usuário. Tente de novo quando ele terminar.</translation>
    </message>
    <message>
        <source>No more contact numbers are available</source>
        <translation>não há mais números livres para novos contatos; exclua contatos que não usa mais ou comece uma agenda nova</translation>
    </message>
    <message>
        <source>Field &apos;%1&apos; not found</source>
        <translation>O campo &apos;%1&apos; não existe</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%1&quot;: it is not a regular file</source>
        <translation>Não foi possível abrir o arquivo &quot;%1&quot;: ele não é um arquivo comum</translation>
    </message>
    <message>
        <source>Cannot create &quot;%1&quot;: the file already exists</source>
        <translation>Não foi possível criar &quot;%1&quot;: o arquivo já existe. Escolha outro nome ou outra pasta</translation>
    </message>
    <message>
        <source>Cannot create &quot;%1&quot;: it is the name of a folder</source>
        <translation>Não foi possível criar &quot;%1&quot;: esse é o nome de uma pasta. Escolha outro nome</translation>
    </message>
    <message>
        <source>Not in edit or insert mode</source>
        <translation>O contato não está sendo editado</translation>
    </message>
    <message>
        <source>Cannot perform this operation on a closed dataset</source>
        <translation>Não é possível fazer isso com a agenda fechada</translation>
    </message>
    <message>
        <source>Cannot modify a read-only dataset</source>
        <translation>A agenda está aberta somente para leitura: não é possível alterá-la</translation>
    </message>
    <message>
        <source>Cannot modify a read-only dataset: %1</source>
        <translation>A agenda está aberta somente para leitura: não é possível alterá-la. Motivo: %1</translation>
    </message>
    <message>
        <source>Cannot read &quot;%1&quot;: the file is damaged (its name index does not match its contacts)</source>
        <translation>Não foi possível ler &quot;%1&quot;: o arquivo está danificado (o índice dos nomes não corresponde aos contatos). Restaure uma cópia de segurança</translation>
    </message>
    <message>
        <source>Field &apos;%1&apos; must have a value</source>
        <translation>O campo &apos;%1&apos; precisa ser preenchido</translation>
    </message>
    <message>
        <source>Cannot save the contact: it was deleted by another user.</source>
        <translation>Não foi possível gravar o contato: outro usuário o excluiu.</translation>
    </message>
    <message>
        <source>Cannot save the contact: another program changed it while it was being edited.</source>
        <translation>Não foi possível gravar o contato: outro programa o alterou enquanto ele estava sendo editado. Pressione Esc para descartar o que foi digitado e ver o contato como ele está agora.</translation>
    </message>
    <message>
        <source>Cannot edit the contact: it was deleted by another user.</source>
        <translation>Não foi possível editar o contato: outro usuário o excluiu.</translation>
    </message>
    <message>
        <source>Cannot perform this operation on an empty dataset</source>
        <translation>A agenda está vazia: não há contato para isso</translation>
    </message>
    <message>
        <source>Field &apos;%1&apos; cannot be searched</source>
        <translation>Não é possível pesquisar pelo campo &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%1&quot;: it is a Paradox table from an earlier release of Ardelo. Convert it into a new phone book with &quot;ardelo-banco import %1 --into novo.db&quot; and put novo.db in its place.</source>
        <translation>Não foi possível abrir o arquivo &quot;%1&quot;: é uma tabela Paradox da versão anterior do Ardelo. Para convertê-la numa agenda, abra o Ardelo de novo e responda &quot;Sim&quot; à pergunta; ou, num terminal nesta pasta, use o comando &quot;ardelo-banco import %1 --into novo.db&quot;, guarde a tabela com outro nome e dê à agenda nova o nome dela.</translation>
    </message>
    <message>
        <source>Field &apos;%1&apos; cannot be modified</source>
        <translation>O campo &apos;%1&apos; não pode ser alterado</translation>
    </message>
    <message>
        <source>Cannot create &quot;%1&quot;: %2</source>
        <translation>Não foi possível criar &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>an unknown time</source>
        <translation>hora desconhecida</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>desconhecido</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is in use on another computer (%2, since %3), and two computers must never write one phone book at a time; close Ardelo there first. If Ardelo is no longer running there (that computer was switched off or lost power without closing it), delete the file &quot;%4&quot; beside the phone book and open it again</source>
        <translation>O arquivo &quot;%1&quot; está aberto em outro computador (%2, desde %3), e dois computadores nunca devem gravar a mesma agenda ao mesmo tempo; feche primeiro o Ardelo lá. Se o Ardelo não estiver mais aberto naquele computador (ele foi desligado ou ficou sem energia sem fechá-lo), apague o arquivo &quot;%4&quot; ao lado da agenda e abra-a de novo</translation>
    </message>
    <message>
        <source>Cannot open &quot;%1&quot;: &quot;%2&quot; beside it is a symbolic link; remove it</source>
        <translation>Não foi possível abrir &quot;%1&quot;: &quot;%2&quot;, ao lado dele, é um link simbólico; apague-o e abra a agenda de novo</translation>
    </message>
    <message>
        <source>Cannot open &quot;%1&quot;: &quot;%2&quot; beside it is not a regular file; remove it</source>
        <translation>Não foi possível abrir &quot;%1&quot;: &quot;%2&quot;, ao lado dele, não é um arquivo comum; apague-o e abra a agenda de novo</translation>
    </message>
    <message>
        <source>Cannot mark &quot;%1&quot; in use: %2</source>
        <translation>Não foi possível marcar &quot;%1&quot; como aberto: %2</translation>
    </message>
    <message>
        <source>Cannot mark &quot;%1&quot; in use: &quot;%2&quot; keeps changing</source>
        <translation>Não foi possível marcar &quot;%1&quot; como aberto: &quot;%2&quot; não para de mudar. Tente de novo em instantes</translation>
    </message>
    <message>
        <source>it has no contact table &quot;%1&quot;</source>
        <translation>não tem a tabela de contatos &quot;%1&quot;</translation>
    </message>
    <message>
        <source>column &quot;%1&quot; is missing</source>
        <translation>falta a coluna &quot;%1&quot;</translation>
    </message>
    <message>
        <source>column &quot;%1&quot; is not %2</source>
        <translation>a coluna &quot;%1&quot; não é %2</translation>
    </message>
    <message>
        <source>column &quot;ID&quot; is not the table&apos;s primary key</source>
        <translation>a coluna &quot;ID&quot; não é a chave primária da tabela</translation>
    </message>
    <message>
        <source>the unique index on &quot;Ficha&quot; is missing</source>
        <translation>falta o índice único de &quot;Ficha&quot;</translation>
    </message>
    <message>
        <source>its name order index on (&quot;NomeChave&quot;, &quot;ID&quot;) is missing</source>
        <translation>falta o índice da ordem dos nomes (&quot;NomeChave&quot;, &quot;ID&quot;)</translation>
    </message>
    <message>
        <source>its change trigger &quot;ContatosAvisar&quot; is missing or disabled</source>
        <translation>o gatilho de alterações &quot;ContatosAvisar&quot; falta ou está desativado</translation>
    </message>
    <message>
        <source>Cannot open the phone book on the server &quot;%1&quot;: %2</source>
        <translation>Não foi possível abrir a agenda no servidor &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>Cannot connect to the server &quot;%1&quot;: out of memory</source>
        <translation>Não foi possível conectar ao servidor &quot;%1&quot;: falta memória. Feche outros programas e tente de novo</translation>
    </message>
    <message>
        <source>Lost the connection to the server &quot;%1&quot; while committing: the change may or may not have been saved</source>
        <translation>A conexão com o servidor &quot;%1&quot; caiu durante a gravação: a alteração pode ter sido gravada ou não. Confira o contato quando a conexão voltar</translation>
    </message>
    <message>
        <source>The transaction was rolled back by the server</source>
        <translation>O servidor desfez a operação; nada foi gravado. Tente de novo</translation>
    </message>
    <message>
        <source>Invalid connection string: %1</source>
        <translation>Endereço do servidor inválido: %1</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%1&quot;: %2</source>
        <translation>Não foi possível abrir o arquivo &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%1&quot;: it is a directory</source>
        <translation>Não foi possível abrir o arquivo &quot;%1&quot;: é uma pasta</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%1&quot; for writing: %2</source>
        <translation>Não foi possível abrir o arquivo &quot;%1&quot; para gravação: %2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; has %2 names (hard links), and what is written through one would not be seen through the others; keep one name and remove the other links to write it</source>
        <translation>&quot;%1&quot; tem %2 nomes (links físicos), e o que fosse gravado por um deles não apareceria pelos outros; para gravar nela, deixe só um nome e apague os outros links</translation>
    </message>
    <message>
        <source>it is on a shared drive and &quot;%1&quot; cannot be made beside it to keep other computers from writing it meanwhile (%2)</source>
        <translation>ela está numa unidade compartilhada e não foi possível criar &quot;%1&quot; ao lado dela para impedir que outros computadores a gravem ao mesmo tempo (%2)</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%1&quot;: another program replaced or removed it while it was being opened</source>
        <translation>Não foi possível abrir o arquivo &quot;%1&quot;: outro programa o substituiu ou apagou enquanto ele era aberto. Abra a agenda de novo</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%1&quot; on a shared drive: it cannot leave its write-ahead log</source>
        <translation>Não foi possível abrir o arquivo &quot;%1&quot; na unidade compartilhada: ele não consegue deixar o modo de registro prévio (WAL). Abra-o uma vez num disco deste computador e copie-o de volta</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%1&quot; for reading: its latest contacts are in its log &quot;%1-wal&quot;, which cannot be read without &quot;%1-shm&quot;, and that cannot be made here (%2); nor could a private copy be read (%3)</source>
        <translation>Não foi possível abrir o arquivo &quot;%1&quot; para leitura: os contatos mais recentes estão no registro &quot;%1-wal&quot;, que só pode ser lido com &quot;%1-shm&quot;, e este não pode ser criado aqui (%2); nem uma cópia particular pôde ser lida (%3). Peça a quem pode gravar na pasta que abra a agenda uma vez no Ardelo</translation>
    </message>
    <message>
        <source>Cannot write to &quot;%1&quot;: another program replaced or removed the file since it was opened, and nothing more is written to the old one; open the phone book again</source>
        <translation>Não foi possível gravar em &quot;%1&quot;: outro programa substituiu ou apagou o arquivo depois que ele foi aberto, e nada mais é gravado no antigo; abra a agenda de novo</translation>
    </message>
    <message>
        <source>Cannot lock the record: %1</source>
        <translation>Não foi possível reservar o contato para edição: %1</translation>
    </message>
    <message>
        <source>Cannot create &quot;%1&quot;: cannot set its mode (%2)</source>
        <translation>Não foi possível criar &quot;%1&quot;: não foi possível definir as permissões dele (%2)</translation>
    </message>
    <message>
        <source>Cannot create &quot;%1&quot;: write-ahead logging is not available there</source>
        <translation>Não foi possível criar &quot;%1&quot;: o registro prévio (WAL) não está disponível ali. Escolha uma pasta num disco deste computador</translation>
    </message>
    <message>
        <source>Type mismatch for field &apos;%1&apos;, expecting: %2 actual: %3</source>
        <translation>Tipo errado no campo &apos;%1&apos;: esperado %2, encontrado %3</translation>
    </message>
    <message>
        <source>field &apos;ID&apos; is not the table&apos;s INTEGER PRIMARY KEY</source>
        <translation>o campo &apos;ID&apos; não é a chave primária (INTEGER PRIMARY KEY) da tabela</translation>
    </message>
    <message>
        <source>its name key column NomeChave is missing</source>
        <translation>falta a coluna de chave dos nomes NomeChave</translation>
    </message>
    <message>
        <source>its name key triggers are missing</source>
        <translation>faltam os gatilhos da chave dos nomes</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%1&quot;: the link names no server</source>
        <translation>Não foi possível abrir o arquivo &quot;%1&quot;: o link não indica nenhum servidor. Crie o link de novo</translation>
    </message>
    <message>
        <source>Cannot create &quot;%1&quot;. %2</source>
        <translation>Não foi possível criar &quot;%1&quot;. %2</translation>
    </message>
    <message>
        <source>The file %1 is in use by another program; try again (%2)</source>
        <translation>O arquivo %1 está em uso por outro programa; tente de novo em instantes (%2)</translation>
    </message>
    <message>
        <source>Cannot open file %1: it is not a database (%2)</source>
        <translation>Não foi possível abrir o arquivo %1: ele não é uma agenda do Ardelo (%2)</translation>
    </message>
    <message>
        <source>The file %1 is damaged (%2)</source>
        <translation>O arquivo %1 está danificado (%2). Restaure uma cópia de segurança</translation>
    </message>
    <message>
        <source>Cannot write to %1: the disk is full (%2)</source>
        <translation>Não foi possível gravar em %1: o disco está cheio (%2). Libere espaço e tente de novo</translation>
    </message>
    <message>
        <source>Cannot write to %1: it is read-only (%2)</source>
        <translation>Não foi possível gravar em %1: ele é somente leitura (%2)</translation>
    </message>
    <message>
        <source>Cannot open file %1 (%2)</source>
        <translation>Não foi possível abrir o arquivo %1 (%2)</translation>
    </message>
    <message>
        <source>Input/output error on %1 (%2)</source>
        <translation>Erro de leitura ou gravação em %1 (%2). Verifique o disco ou a conexão com a unidade</translation>
    </message>
    <message>
        <source>Database error on %1: %2</source>
        <translation>Erro na agenda %1: %2</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; was changed by another program while it was being read; it is open for reading only: open it again to see the changes</source>
        <translation>O arquivo &quot;%1&quot; foi alterado por outro programa enquanto era lido; ele está aberto somente para leitura: abra-o de novo para ver as alterações</translation>
    </message>
    <message>
        <source>Run &apos;%1 --help&apos; for usage.</source>
        <translation>Use &apos;%1 --help&apos; para ver como usar.</translation>
    </message>
    <message>
        <source>The phone book (default: banco.db): a file, a link, or postgresql://host/base.</source>
        <translation>A agenda (padrão: banco.db): um arquivo, um link ou postgresql://host/base.</translation>
    </message>
    <message>
        <source>Shows this help.</source>
        <translation>Mostra esta ajuda.</translation>
    </message>
    <message>
        <source>Creates an empty phone book, readable and writable by its owner only; an existing file is left alone.
Given a postgresql:// connection string, creates the phone book&apos;s table on that server instead.</source>
        <translation>Cria uma agenda vazia, que só o dono pode ler e gravar; um arquivo que já existe fica como está.
Com um endereço postgresql://, cria a tabela da agenda nesse servidor.</translation>
    </message>
    <message>
        <source>The file to create (default: banco.db), or a server.</source>
        <translation>O arquivo a criar (padrão: banco.db) ou um servidor.</translation>
    </message>
    <message>
        <source>create takes one file</source>
        <translation>create aceita um só arquivo</translation>
    </message>
    <message>
        <source>Created the phone book on %1</source>
        <translation>Agenda criada em %1</translation>
    </message>
    <message>
        <source>Created %1</source>
        <translation>%1 criado</translation>
    </message>
    <message>
        <source>Its file system keeps no file modes: whoever can read the drive can read the phone book.</source>
        <translation>O sistema de arquivos dessa unidade não guarda permissões: quem puder ler a unidade poderá ler a agenda.</translation>
    </message>
    <message>
        <source>Creates a file that Ardelo opens as the phone book on a PostgreSQL server. It holds only the connection string, never a password; an existing file is left alone.</source>
        <translation>Cria um arquivo que o Ardelo abre como a agenda de um servidor PostgreSQL. Ele guarda só o endereço do servidor, nunca uma senha; um arquivo que já existe fica como está.</translation>
    </message>
    <message>
        <source>The server, as postgresql://host/base.</source>
        <translation>O servidor, como postgresql://host/base.</translation>
    </message>
    <message>
        <source>The file to create (default: banco.db).</source>
        <translation>O arquivo a criar (padrão: banco.db).</translation>
    </message>
    <message>
        <source>link takes a postgresql:// connection string and one file</source>
        <translation>link aceita um endereço postgresql:// e um arquivo</translation>
    </message>
    <message>
        <source>Linked %1 to %2</source>
        <translation>%1 ligado a %2</translation>
    </message>
    <message>
        <source>Files to import.</source>
        <translation>Arquivos a importar.</translation>
    </message>
    <message>
        <source>import needs at least one file</source>
        <translation>import precisa de pelo menos um arquivo</translation>
    </message>
    <message>
        <source>The file to write (default: standard output).</source>
        <translation>O arquivo a gravar (padrão: a saída padrão).</translation>
    </message>
    <message>
        <source>export takes no file arguments; use -o FILE</source>
        <translation>export não aceita arquivos como argumento; use -o ARQUIVO</translation>
    </message>
    <message>
        <source>Copies the phone book to COPY with SQLite&apos;s online backup, consistent even while
Ardelo is running. A file at COPY is never overwritten, unless --replace is given.
From a server (a link, or postgresql://host/base), COPY is a phone book file
with every contact of the server&apos;s table, IDs kept, read from one snapshot;
a link&apos;s own file is not what is copied.</source>
        <translation>Copia a agenda para CÓPIA com a cópia online do SQLite, consistente mesmo com o
Ardelo aberto. Um arquivo em CÓPIA nunca é sobrescrito, a não ser com --replace.
De um servidor (um link ou postgresql://host/base), CÓPIA é um arquivo de agenda
com todos os contatos da tabela do servidor, com os mesmos IDs, lidos de uma só vez;
não é o arquivo do próprio link que é copiado.</translation>
    </message>
    <message>
        <source>The copy to create.</source>
        <translation>A cópia a criar.</translation>
    </message>
    <message>
        <source>Replaces a file at COPY once the new copy is complete; never the phone book itself, nor a file another program has open.</source>
        <translation>Substitui um arquivo em CÓPIA quando a nova cópia estiver completa; nunca a própria agenda, nem um arquivo aberto em outro programa.</translation>
    </message>
    <message>
        <source>backup needs exactly one COPY</source>
        <translation>backup precisa de exatamente uma CÓPIA</translation>
    </message>
    <message>
        <source>Checks the phone book&apos;s integrity and name keys, without changing it.
On a server (a link, or postgresql://host/base): the table&apos;s columns and
indexes, its IDs and every name key.
Exit code 0 when it is sound, 1 when it is not.</source>
        <translation>Verifica a integridade da agenda e as chaves dos nomes, sem alterá-la.
Num servidor (um link ou postgresql://host/base): as colunas e os índices
da tabela, os IDs e cada chave dos nomes.
Código de saída 0 quando está íntegra, 1 quando não está.</translation>
    </message>
    <message>
        <source>check takes one file</source>
        <translation>check aceita um só arquivo</translation>
    </message>
    <message>
        <source>The companion command for Ardelo&apos;s phone book file.</source>
        <translation>O comando que acompanha a agenda do Ardelo.</translation>
    </message>
    <message>
        <source>create, link, import, export, backup or check.</source>
        <translation>create, link, import, export, backup ou check.</translation>
    </message>
    <message>
        <source>missing command</source>
        <translation>falta o comando</translation>
    </message>
    <message>
        <source>unknown command &apos;%1&apos;</source>
        <translation>comando desconhecido &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Exception %1 in module %2 at %3.
%4%5</source>
        <translation>Exceção %1 no módulo %2 em %3.
%4%5</translation>
    </message>
    <message>
        <source>Application Error</source>
        <translation>Erro do aplicativo</translation>
    </message>
    <message>
        <source>Unknown exception</source>
        <translation>Exceção desconhecida</translation>
    </message>
    <message>
        <source>server</source>
        <translation>servidor</translation>
    </message>
    <message>
        <source>FILE</source>
        <translation>ARQUIVO</translation>
    </message>
    <message>
        <source>FILE...</source>
        <translation>ARQUIVO...</translation>
    </message>
    <message>
        <source>COPY</source>
        <translation>CÓPIA</translation>
    </message>
    <message>
        <source>command</source>
        <translation>comando</translation>
    </message>
    <message>
        <source>COMMAND [ARGS...]</source>
        <translation>COMANDO [ARGUMENTOS...]</translation>
    </message>
    <message>
        <source>Cannot connect to the server &quot;%1&quot;: the server asks for a password, which Ardelo never keeps in the phone book&apos;s address. Keep it in the user&apos;s file ~/.pgpass (readable by the user only, mode 0600) or ask the server&apos;s administrator for another way of signing in (%2)</source>
        <translation>Não foi possível conectar ao servidor &quot;%1&quot;: ele pede uma senha, e o Ardelo nunca a guarda no endereço da agenda. Guarde-a no arquivo ~/.pgpass do usuário (legível só por ele, modo 0600) ou peça ao administrador do servidor outra forma de entrar (%2)</translation>
    </message>
    <message>
        <source>Cannot connect to the server &quot;%1&quot;: the server refused the password kept for this user (in ~/.pgpass, or the file PGPASSFILE names). Correct it there, or ask the server&apos;s administrator for the right one (%2)</source>
        <translation>Não foi possível conectar ao servidor &quot;%1&quot;: ele recusou a senha guardada para este usuário (no ~/.pgpass, ou no arquivo que PGPASSFILE indica). Corrija-a ali, ou peça a senha certa ao administrador do servidor (%2)</translation>
    </message>
    <message>
        <source>The server &quot;%1&quot; refused this user the phone book&apos;s table (%2). Ask the server&apos;s administrator to grant SELECT, INSERT, UPDATE and DELETE on &quot;Contatos&quot; to the user (SELECT alone to read it)</source>
        <translation>O servidor &quot;%1&quot; não deixa este usuário usar a tabela da agenda (%2). Peça ao administrador do servidor que conceda SELECT, INSERT, UPDATE e DELETE em &quot;Contatos&quot; ao usuário (só SELECT para apenas lê-la)</translation>
    </message>
    <message>
        <source>Cannot create the phone book on the server &quot;%1&quot;: it already has one. Open it with a link (&apos;ardelo-banco link&apos;), or name another database or schema</source>
        <translation>Não foi possível criar a agenda no servidor &quot;%1&quot;: ele já tem uma. Abra-a por uma ligação (&apos;ardelo-banco link&apos;) ou indique outro banco de dados ou esquema</translation>
    </message>
    <message>
        <source>Cannot connect to the server &quot;%1&quot;: the connection failed (%2)</source>
        <translation>Não foi possível conectar ao servidor &quot;%1&quot;. Verifique se ele está ligado e se a rede funciona, e tente de novo (%2)</translation>
    </message>
    <message>
        <source>Lost the connection to the server &quot;%1&quot; (%2)</source>
        <translation>A conexão com o servidor &quot;%1&quot; caiu; tente de novo em instantes (%2)</translation>
    </message>
    <message>
        <source>Cannot convert &quot;%1&quot;: the table cannot be kept as &quot;%2&quot; (%3)</source>
        <translation>Não foi possível converter &quot;%1&quot;: a tabela não pôde ser guardada como &quot;%2&quot; (%3). A tabela ficou como estava</translation>
    </message>
    <message>
        <source>Cannot convert &quot;%1&quot;: the new phone book cannot take its name (%2)</source>
        <translation>Não foi possível converter &quot;%1&quot;: a agenda nova não pôde ficar com o nome dela (%2). A tabela ficou como estava</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a Paradox table from an earlier release of Ardelo. Convert it into a phone book now?

Its contacts are copied into a new phone book, which takes the name &quot;%1&quot;; the table itself is kept, unchanged, under another name beside it.</source>
        <translation>&quot;%1&quot; é uma tabela Paradox da versão anterior do Ardelo. Converter agora numa agenda?

Os contatos são copiados para uma agenda nova, que fica com o nome &quot;%1&quot;; a tabela em si é guardada sem alterações, com outro nome, ao lado dela.</translation>
    </message>
    <message>
        <source>%1
The Paradox table was kept as &quot;%2&quot;.</source>
        <translation>%1
A tabela Paradox foi guardada como &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is in use on this computer through another mount of its folder or from another container (by process %2, since %3); close Ardelo there first. If Ardelo is no longer running there, delete the file &quot;%4&quot; beside the phone book and open it again</source>
        <translation>O arquivo &quot;%1&quot; já está aberto neste computador por outro caminho da mesma pasta ou por outro contêiner (pelo processo %2, desde %3); feche primeiro o Ardelo que está com ele aberto. Se o Ardelo não estiver mais aberto lá, apague o arquivo &quot;%4&quot; ao lado da agenda e abra-a de novo</translation>
    </message>
    <message>
        <source>the server is reached through a connection pooler that changes sessions between transactions (pgbouncer&apos;s transaction or statement mode). Ardelo needs a session of its own while it runs: use session mode (pool_mode = session) or connect it to the server directly.</source>
        <translation>o servidor é alcançado por um pooler de conexões que troca de sessão entre transações (o modo transaction ou statement do pgbouncer). O Ardelo precisa de uma sessão só sua enquanto roda: use o modo session (pool_mode = session) ou ligue-o direto ao servidor.</translation>
    </message>
    <message>
        <source>The database of the server &quot;%1&quot; uses the encoding %2, which cannot hold one of the letters typed; the contact stays on the screen. Take that letter out, or move the phone book to a UTF-8 database.</source>
        <translation>O banco de dados do servidor &quot;%1&quot; usa a codificação %2, que não guarda uma das letras digitadas; o contato continua na tela. Tire essa letra, ou passe a agenda para um banco UTF-8.</translation>
    </message>
    <message>
        <source>Ardelo is still waiting for the server &quot;%1&quot; to answer; try again in a moment.</source>
        <translation>O Ardelo ainda espera a resposta do servidor &quot;%1&quot;; tente de novo em instantes.</translation>
    </message>
    <message>
        <source>The database of the server &quot;%1&quot; keeps its texts in the encoding %2, which lacks letters a name may have; the phone book needs a UTF-8 database (CREATE DATABASE ... ENCODING &apos;UTF8&apos;).</source>
        <translation>O banco de dados do servidor &quot;%1&quot; guarda os textos na codificação %2, que não tem todas as letras que um nome pode ter; a agenda precisa de um banco UTF-8 (CREATE DATABASE ... ENCODING &apos;UTF8&apos;).</translation>
    </message>
    <message>
        <source>The change may have been saved on the server. It stays on the screen: saved again, Ardelo checks on the server what was kept and writes nothing twice.</source>
        <translation>A alteração pode ter sido gravada no servidor. Ela continua na tela: ao gravar de novo, o Ardelo confere no servidor o que ficou e não grava nada duas vezes.</translation>
    </message>
    <message>
        <source>Cannot connect to the server &quot;%1&quot;: the client certificate&apos;s key is protected by a passphrase, which Ardelo never asks for. Keep the passphrase in the user&apos;s key store or use a key without one, readable by the user only (mode 0600).</source>
        <translation>Não foi possível conectar ao servidor &quot;%1&quot;: a chave do certificado do cliente está protegida por uma frase-senha, que o Ardelo nunca pede. Deixe a frase no chaveiro do usuário ou use uma chave sem frase-senha, legível só pelo usuário (modo 0600).</translation>
    </message>
    <message>
        <source>Cannot connect to the server &quot;%1&quot;: the server did not answer within %2 s</source>
        <translation>Não foi possível conectar ao servidor &quot;%1&quot;: o servidor não respondeu em %2 s. Verifique se ele está ligado e se a rede funciona, e tente de novo</translation>
    </message>
    <message>
        <source>The server &quot;%1&quot; did not answer within %2 s: the connection was dropped, and Ardelo connects again by itself.</source>
        <translation>O servidor &quot;%1&quot; não respondeu em %2 s: a conexão foi desfeita, e o Ardelo se conecta de novo sozinho.</translation>
    </message>
    <message>
        <source>Lost the connection to the server &quot;%1&quot; before its answer (%2). %3</source>
        <translation>A conexão com o servidor &quot;%1&quot; caiu antes da resposta (%2). %3</translation>
    </message>
    <message>
        <source>The server &quot;%1&quot; is busy: another session holds this contact or the table. Try again in a moment.</source>
        <translation>O servidor &quot;%1&quot; está ocupado: outra sessão segura este contato ou a tabela. Tente de novo em instantes.</translation>
    </message>
    <message>
        <source>(unreadable address)</source>
        <translation>(endereço ilegível)</translation>
    </message>
    <message>
        <source>The connection string holds a password (or the client key&apos;s passphrase); give it through ~/.pgpass, the server&apos;s own means or the user&apos;s key store instead</source>
        <translation>O endereço do servidor contém uma senha (ou a frase-senha da chave do cliente); informe-a pelo arquivo ~/.pgpass, pelos meios do próprio servidor ou pelo chaveiro do usuário</translation>
    </message>
    <message>
        <source>Cannot connect to the server &quot;%1&quot;: the server&apos;s name was not found within %2 s</source>
        <translation>Não foi possível conectar ao servidor &quot;%1&quot;: o nome do servidor não foi encontrado em %2 s. Verifique o nome e a rede, e tente de novo</translation>
    </message>
    <message>
        <source>Commands:
  create [banco.db]                                   a new, empty phone book
  create postgresql://host/base                       the phone book&apos;s table on a PostgreSQL server
  link postgresql://host/base [banco.db]              a file that opens the phone book on that server
  import FILE... [--into banco.db] [--duplicates]     contacts from vCard (.vcf), CSV, .xlsx or a Paradox table (.db);
                                                      into a server (or a link to one) from a phone book file too
  export --format vcard|csv|xlsx [--from banco.db] [-o FILE]
                                                      every contact as vCard 3.0, CSV or a spreadsheet
  backup COPY [--from banco.db] [--replace]           a consistent copy, also while Ardelo runs;
                                                      of a server (or a link to one) a phone book file
  check [banco.db]                                    integrity and name keys, on a server too; exit 1 when damaged
Run &apos;ardelo-banco COMMAND --help&apos; for a command&apos;s options.
</source>
        <translation>Comandos:
  create [banco.db]                                   uma agenda nova, vazia
  create postgresql://host/base                       a tabela da agenda num servidor PostgreSQL
  link postgresql://host/base [banco.db]              um arquivo que abre a agenda desse servidor
  import ARQUIVO... [--into banco.db] [--duplicates]  contatos de vCard (.vcf), CSV, .xlsx ou tabela Paradox (.db);
                                                      num servidor (ou num link para ele), também de uma agenda
  export --format vcard|csv|xlsx [--from banco.db] [-o ARQUIVO]
                                                      todos os contatos em vCard 3.0, CSV ou planilha
  backup CÓPIA [--from banco.db] [--replace]          uma cópia consistente, também com o Ardelo aberto;
                                                      de um servidor (ou de um link para ele), um arquivo de agenda
  check [banco.db]                                    integridade e chaves dos nomes, também num servidor; sai com 1 se houver danos
Use &apos;ardelo-banco COMANDO --help&apos; para ver as opções de um comando.
</translation>
    </message>
    <message>
        <source>Imports contacts from vCard 2.1/3.0/4.0 files, CSV (Google Contacts, Outlook, or the
CSV of &apos;export&apos;), spreadsheets (.xlsx, the first sheet, with the same
headers as CSV) and Paradox tables of the earlier release, all in one
transaction: on any error the phone book stays as it was. A book that does
not exist yet is created.</source>
        <translation>Importa contatos de arquivos vCard 2.1/3.0/4.0, CSV (Google Contatos, Outlook ou o
CSV do &apos;export&apos;), planilhas (.xlsx, a primeira folha, com os mesmos
cabeçalhos do CSV) e tabelas Paradox da versão anterior, tudo de uma vez:
em qualquer erro a agenda fica como estava. Uma agenda que ainda não
existe é criada.</translation>
    </message>
    <message>
        <source>Adds contacts identical in every field to one already in the phone book
(or earlier in the files) too; without it they are counted and left out.</source>
        <translation>Acrescenta também os contatos iguais em todos os campos a um que já está na agenda
(ou que veio antes nos arquivos); sem esta opção, eles são contados e deixados de fora.</translation>
    </message>
    <message>
        <source>Writes every contact in name order: vCard 3.0 (UTF-8, for phones and address books),
CSV for spreadsheets (UTF-8 with BOM, &apos;;&apos;, as Excel in Brazil opens it) or a
spreadsheet (.xlsx) whose every value is a text cell.</source>
        <translation>Grava todos os contatos em ordem de nome: vCard 3.0 (UTF-8, para celulares e catálogos de endereços),
CSV para planilhas (UTF-8 com BOM, &apos;;&apos;, como o Excel no Brasil abre) ou uma
planilha (.xlsx) em que cada valor é uma célula de texto.</translation>
    </message>
    <message>
        <source>vcard, csv or xlsx.</source>
        <translation>vcard, csv ou xlsx.</translation>
    </message>
    <message>
        <source>--format must be vcard, csv or xlsx</source>
        <translation>--format deve ser vcard, csv ou xlsx</translation>
    </message>
    <message>
        <source>%1%2 given more than once</source>
        <translation>%1%2 foi dado mais de uma vez</translation>
    </message>
    <message>
        <source>Cannot create &quot;%1&quot;: its log was not emptied into it</source>
        <translation>Não é possível criar &quot;%1&quot;: o seu registro de gravações não foi passado para ele</translation>
    </message>
    <message>
        <source>it is on a shared drive and &quot;%1&quot; beside it was left by a program of this computer that is gone, but may not be written by you (%2); remove it (its owner, or whoever may write the folder, can) and open the phone book again</source>
        <translation>ela está numa unidade compartilhada e &quot;%1&quot;, ao lado dela, foi deixado por um programa deste computador que já terminou, mas você não pode alterá-lo (%2); apague-o (o dono dele, ou quem pode gravar na pasta, pode fazê-lo) e abra a agenda de novo</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is in use by another program; try again (database is locked)</source>
        <translation>O arquivo &quot;%1&quot; está em uso por outro programa; tente de novo em instantes (database is locked)</translation>
    </message>
    <message>
        <source>another user</source>
        <translation>outro usuário</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%1&quot;: its log &quot;%2&quot; was made by %3 without access for you (%4); once every program of %3 on it is closed, the next opening makes the log anew</source>
        <translation>Não é possível abrir o arquivo &quot;%1&quot;: o seu registro de gravações &quot;%2&quot; foi criado por %3 sem acesso para você (%4); quando todos os programas de %3 nele forem fechados, a próxima abertura cria o registro de novo</translation>
    </message>
    <message>
        <source>its record locks cannot be kept (SQLite&apos;s descriptor of the file is not known here)</source>
        <translation>as reservas de contatos em edição não podem ser guardadas (o descritor do arquivo no SQLite não é conhecido aqui)</translation>
    </message>
    <message numerus="yes">
        <source>%1: sound, contacts: %Ln.</source>
        <translation>
            <numerusform>%1: íntegro, %Ln contato.</numerusform>
            <numerusform>%1: íntegro, %Ln contatos.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source> Contacts written by another program, whose name key Ardelo will make again: %Ln.</source>
        <translation>
            <numerusform> %Ln gravado por outro programa terá a chave de busca refeita pelo Ardelo.</numerusform>
            <numerusform> %Ln gravados por outro programa terão a chave de busca refeita pelo Ardelo.</numerusform>
        </translation>
    </message>
    <message>
        <source> The index of the name order will be made again when Ardelo opens the phone book for writing.</source>
        <translation> O índice da ordem dos nomes será refeito quando o Ardelo o abrir para gravar.</translation>
    </message>
    <message>
        <source>%1: damaged: %2</source>
        <translation>%1: com problemas: %2</translation>
    </message>
    <message numerus="yes">
        <source>contacts with a number (ID) out of range: %Ln</source>
        <translation>
            <numerusform>%Ln contato com número (ID) fora da faixa</numerusform>
            <numerusform>%Ln contatos com número (ID) fora da faixa</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>contacts with a repeated number (ID): %Ln</source>
        <translation>
            <numerusform>%Ln contato com número (ID) repetido</numerusform>
            <numerusform>%Ln contatos com número (ID) repetido</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>contacts without a name: %Ln</source>
        <translation>
            <numerusform>%Ln contato sem nome</numerusform>
            <numerusform>%Ln contatos sem nome</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>contacts with a wrong name key (NomeChave): %Ln</source>
        <translation>
            <numerusform>%Ln contato com a chave de busca (NomeChave) errada</numerusform>
            <numerusform>%Ln contatos com a chave de busca (NomeChave) errada</numerusform>
        </translation>
    </message>
    <message>
        <source>text that cannot be decoded</source>
        <translation>texto que não pode ser decodificado</translation>
    </message>
    <message>
        <source>line too long (over %1 bytes)</source>
        <translation>linha longa demais (mais de %1 bytes)</translation>
    </message>
    <message>
        <source>line without &apos;:&apos; inside a card</source>
        <translation>linha sem &apos;:&apos; dentro de um cartão</translation>
    </message>
    <message>
        <source>the Paradox table cannot be read (%1)</source>
        <translation>a tabela Paradox não pode ser lida (%1)</translation>
    </message>
    <message>
        <source>the spreadsheet is damaged (%1)</source>
        <translation>a planilha está danificada (%1)</translation>
    </message>
    <message>
        <source>the spreadsheet has a text too long</source>
        <translation>a planilha tem um texto longo demais</translation>
    </message>
    <message>
        <source>cannot write the export</source>
        <translation>não foi possível gravar a exportação</translation>
    </message>
    <message>
        <source>cannot write the export: %1</source>
        <translation>não foi possível gravar a exportação: %1</translation>
    </message>
    <message>
        <source>cannot create the spreadsheet</source>
        <translation>não foi possível criar a planilha</translation>
    </message>
    <message>
        <source>Cannot read &quot;%1&quot;: another program was interrupted while writing it, and the file holds half of that write; open it once where it can be written (by someone who may write it), so that the half write is undone</source>
        <translation>Não é possível ler &quot;%1&quot;: outro programa foi interrompido enquanto o gravava, e o arquivo guarda metade dessa gravação; abra-o uma vez onde ele possa ser gravado (por quem pode gravá-lo), para que ela seja desfeita</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>sem memória</translation>
    </message>
    <message>
        <source>quotes never closed</source>
        <translation>aspas sem fechamento</translation>
    </message>
    <message>
        <source>record too long, or quotes never closed</source>
        <translation>registro longo demais ou aspas sem fechamento</translation>
    </message>
    <message>
        <source>quotes out of place</source>
        <translation>aspas fora do lugar</translation>
    </message>
    <message>
        <source>the header has no known contact column (name, phone or e-mail); columns found: %1; names known: %2</source>
        <translation>o cabeçalho não tem nenhuma coluna de contatos conhecida (nome, telefone ou e-mail); colunas encontradas: %1; nomes conhecidos: %2</translation>
    </message>
    <message>
        <source>Export cancelled.</source>
        <translation>Exportação cancelada.</translation>
    </message>
    <message>
        <source>unknown file type</source>
        <translation>tipo de arquivo desconhecido</translation>
    </message>
    <message>
        <source>%1 cut</source>
        <translation>%1 cortado</translation>
    </message>
    <message>
        <source>%1 not stored</source>
        <translation>%1 não gravado</translation>
    </message>
    <message>
        <source>Import cancelled; the phone book is as it was.</source>
        <translation>Importação cancelada; a agenda ficou como estava.</translation>
    </message>
    <message numerus="yes">
        <source>Contacts imported: %Ln.</source>
        <translation>
            <numerusform>%Ln contato importado.</numerusform>
            <numerusform>%Ln contatos importados.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Contacts that kept their number (ID) from the Paradox table: %Ln.</source>
        <translation>
            <numerusform>%Ln manteve o número (ID) da tabela Paradox.</numerusform>
            <numerusform>%Ln mantiveram o número (ID) da tabela Paradox.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Contacts that kept their number (ID) from the source phone book: %Ln.</source>
        <translation>
            <numerusform>%Ln manteve o número (ID) da agenda de origem.</numerusform>
            <numerusform>%Ln mantiveram o número (ID) da agenda de origem.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Phones stripped of spaces and punctuation to fit their fields (every digit kept): %Ln.</source>
        <translation>
            <numerusform>%Ln telefone sem espaços e pontuação para caber no campo (todos os dígitos mantidos).</numerusform>
            <numerusform>%Ln telefones sem espaços e pontuação para caber nos campos (todos os dígitos mantidos).</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Contacts with values that did not fit the fields: %Ln:</source>
        <translation>
            <numerusform>%Ln contato com valores que não couberam nos campos:</numerusform>
            <numerusform>%Ln contatos com valores que não couberam nos campos:</numerusform>
        </translation>
    </message>
    <message>
        <source>  %1 (line %2): %3.</source>
        <translation>  %1 (linha %2): %3.</translation>
    </message>
    <message numerus="yes">
        <source>  and %Ln more.</source>
        <translation>
            <numerusform>  e mais %Ln.</numerusform>
            <numerusform>  e mais %Ln.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Contacts with more phones or e-mails than the fields hold (only the first of each imported): %Ln.</source>
        <translation>
            <numerusform>%Ln com mais telefones ou e-mails do que os campos comportam (só o primeiro de cada foi importado).</numerusform>
            <numerusform>%Ln com mais telefones ou e-mails do que os campos comportam (só o primeiro de cada foi importado).</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Left out, with no name, e-mail or phone: %Ln.</source>
        <translation>
            <numerusform>%Ln sem nome, e-mail nem telefone, ignorado.</numerusform>
            <numerusform>%Ln sem nome, e-mail nem telefone, ignorados.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Contacts identical in every field to one already in the phone book, not imported again: %Ln.</source>
        <translation>
            <numerusform>%Ln contato idêntico em todos os campos a outro já na agenda não foi importado de novo.</numerusform>
            <numerusform>%Ln contatos idênticos em todos os campos a outros já na agenda não foram importados de novo.</numerusform>
        </translation>
    </message>
    <message>
        <source>the file does not exist or is not a regular file</source>
        <translation>o arquivo não existe ou não é um arquivo comum</translation>
    </message>
    <message>
        <source>the file is already an Ardelo phone book; open it in Ardelo, or copy it with the backup command</source>
        <translation>o arquivo já é uma agenda do Ardelo; abra-o no Ardelo ou faça uma cópia com o comando backup</translation>
    </message>
    <message>
        <source>%1, line %2: %3</source>
        <translation>%1, linha %2: %3</translation>
    </message>
    <message>
        <source>cannot read the table: %1</source>
        <translation>não foi possível ler a tabela: %1</translation>
    </message>
    <message>
        <source>cannot start the Paradox table reader %1: %2</source>
        <translation>não foi possível iniciar o leitor de tabelas Paradox %1: %2</translation>
    </message>
    <message>
        <source>the Paradox table is damaged: its reader stopped answering</source>
        <translation>a tabela Paradox está danificada: o leitor parou de responder</translation>
    </message>
    <message>
        <source>the Paradox table is damaged: its reader ended with signal %1 (%2)</source>
        <translation>a tabela Paradox está danificada: o leitor terminou com o sinal %1 (%2)</translation>
    </message>
    <message>
        <source>the Paradox table is damaged: the reading stopped halfway</source>
        <translation>a tabela Paradox está danificada: a leitura parou no meio</translation>
    </message>
    <message>
        <source>not a phone book: the field &apos;%1&apos; is missing</source>
        <translation>não é uma agenda telefônica: falta o campo &apos;%1&apos;</translation>
    </message>
    <message>
        <source>not a phone book: the field &apos;%1&apos; is of type %2</source>
        <translation>não é uma agenda telefônica: o campo &apos;%1&apos; é do tipo %2</translation>
    </message>
    <message>
        <source>the table&apos;s code page %1 is not known</source>
        <translation>a página de código %1 da tabela não é conhecida</translation>
    </message>
    <message>
        <source>the spreadsheet has a part too large (%1)</source>
        <translation>a planilha tem uma parte grande demais (%1)</translation>
    </message>
    <message>
        <source>not a readable .xlsx spreadsheet (%1)</source>
        <translation>não é uma planilha .xlsx legível (%1)</translation>
    </message>
    <message>
        <source>not an .xlsx spreadsheet (the archive has no workbook)</source>
        <translation>não é uma planilha .xlsx (o arquivo compactado não tem pasta de trabalho)</translation>
    </message>
    <message>
        <source>the spreadsheet has no sheet</source>
        <translation>a planilha não tem nenhuma folha</translation>
    </message>
    <message>
        <source>the spreadsheet is damaged (its texts: %1)</source>
        <translation>a planilha está danificada (textos: %1)</translation>
    </message>
    <message>
        <source>the spreadsheet is damaged (text %1 does not exist)</source>
        <translation>a planilha está danificada (texto %1 inexistente)</translation>
    </message>
    <message>
        <source>the spreadsheet ends in the middle of a row</source>
        <translation>a planilha termina no meio de uma linha</translation>
    </message>
    <message>
        <source>cannot create the spreadsheet: %1</source>
        <translation>não foi possível criar a planilha: %1</translation>
    </message>
    <message>
        <source>cannot write the spreadsheet: %1</source>
        <translation>não foi possível gravar a planilha: %1</translation>
    </message>
    <message>
        <source>a spreadsheet holds at most %L1 contacts; export as vCard or CSV</source>
        <translation>uma planilha comporta no máximo %L1 contatos; exporte em vCard ou CSV</translation>
    </message>
    <message>
        <source>cannot read the written spreadsheet: %1</source>
        <translation>não foi possível ler a planilha gravada: %1</translation>
    </message>
    <message>
        <source>the file is not text (byte 0x%1)</source>
        <translation>o arquivo não é texto (byte 0x%1)</translation>
    </message>
    <message>
        <source>cannot open the file: %1</source>
        <translation>não foi possível abrir o arquivo: %1</translation>
    </message>
    <message>
        <source>read error: %1</source>
        <translation>erro de leitura: %1</translation>
    </message>
    <message>
        <source>unknown character set: %1</source>
        <translation>conjunto de caracteres desconhecido: %1</translation>
    </message>
    <message>
        <source>text that cannot be decoded (vCard 4.0 is always UTF-8)</source>
        <translation>texto que não pode ser decodificado (vCard 4.0 é sempre UTF-8)</translation>
    </message>
    <message>
        <source>property too long (over %1 bytes)</source>
        <translation>propriedade longa demais (mais de %1 bytes)</translation>
    </message>
    <message>
        <source>expected BEGIN:VCARD</source>
        <translation>esperava BEGIN:VCARD</translation>
    </message>
    <message>
        <source>card without END:VCARD</source>
        <translation>cartão sem END:VCARD</translation>
    </message>
    <message>
        <source>%1: the export cannot be written over the phone book itself</source>
        <translation>%1: a exportação não pode ser gravada sobre a própria agenda</translation>
    </message>
    <message numerus="yes">
        <source>Contacts exported to %1: %Ln.</source>
        <translation>
            <numerusform>%Ln contato exportado para %1.</numerusform>
            <numerusform>%Ln contatos exportados para %1.</numerusform>
        </translation>
    </message>
    <message>
        <source>Copied %1 to %2.</source>
        <translation>Cópia de %1 gravada em %2.</translation>
    </message>
    <message>
        <source>%1: sound, no contacts.</source>
        <translation>%1: íntegro, nenhum contato.</translation>
    </message>
    <message>
        <source>No contacts imported.</source>
        <translation>Nenhum contato importado.</translation>
    </message>
    <message>
        <source>No contacts exported to %1.</source>
        <translation>Nenhum contato exportado para %1.</translation>
    </message>
    <message>
        <source>the table&apos;s header is damaged: its count of records (%1) does not fit its data blocks</source>
        <translation>o cabeçalho da tabela está danificado: a contagem de registros (%1) não corresponde aos blocos de dados</translation>
    </message>
    <message>
        <source>the table&apos;s data blocks are damaged</source>
        <translation>os blocos de dados da tabela estão danificados</translation>
    </message>
    <message>
        <source>cannot open the table</source>
        <translation>não foi possível abrir a tabela</translation>
    </message>
    <message>
        <source>the Paradox library cannot start</source>
        <translation>a biblioteca Paradox não pôde ser iniciada</translation>
    </message>
    <message>
        <source>not a Paradox table the library can read</source>
        <translation>não é uma tabela Paradox que a biblioteca consiga ler</translation>
    </message>
    <message>
        <source>the table&apos;s header is damaged</source>
        <translation>o cabeçalho da tabela está danificado</translation>
    </message>
    <message>
        <source>the table&apos;s fields cannot be read</source>
        <translation>os campos da tabela não podem ser lidos</translation>
    </message>
    <message>
        <source>the table&apos;s fields are damaged</source>
        <translation>os campos da tabela estão danificados</translation>
    </message>
    <message>
        <source>the table&apos;s fields do not fit its records</source>
        <translation>os campos da tabela não cabem nos seus registros</translation>
    </message>
    <message>
        <source>record %1 cannot be read</source>
        <translation>o registro %1 não pode ser lido</translation>
    </message>
    <message>
        <source>No such file or directory</source>
        <translation>arquivo ou pasta inexistente</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>permissão negada</translation>
    </message>
    <message>
        <source>Operation not permitted</source>
        <translation>operação não permitida</translation>
    </message>
    <message>
        <source>Read-only file system</source>
        <translation>a unidade só pode ser lida</translation>
    </message>
    <message>
        <source>No space left on device</source>
        <translation>não há espaço livre no disco</translation>
    </message>
    <message>
        <source>Disk quota exceeded</source>
        <translation>a cota de disco foi excedida</translation>
    </message>
    <message>
        <source>File too large</source>
        <translation>arquivo grande demais</translation>
    </message>
    <message>
        <source>Input/output error</source>
        <translation>erro de leitura ou gravação no disco</translation>
    </message>
    <message>
        <source>Not a directory</source>
        <translation>uma parte do caminho não é uma pasta</translation>
    </message>
    <message>
        <source>Is a directory</source>
        <translation>é uma pasta</translation>
    </message>
    <message>
        <source>Too many levels of symbolic links</source>
        <translation>links simbólicos demais no caminho</translation>
    </message>
    <message>
        <source>File name too long</source>
        <translation>nome de arquivo longo demais</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <translation>arquivos abertos demais</translation>
    </message>
    <message>
        <source>Too many open files in system</source>
        <translation>arquivos abertos demais no sistema</translation>
    </message>
    <message>
        <source>Cannot allocate memory</source>
        <translation>memória insuficiente</translation>
    </message>
    <message>
        <source>Device or resource busy</source>
        <translation>dispositivo ou recurso ocupado</translation>
    </message>
    <message>
        <source>File exists</source>
        <translation>o arquivo já existe</translation>
    </message>
    <message>
        <source>Transport endpoint is not connected</source>
        <translation>a conexão com a unidade foi perdida</translation>
    </message>
    <message>
        <source>Stale file handle</source>
        <translation>o arquivo na unidade de rede não está mais disponível</translation>
    </message>
    <message>
        <source>Operation not supported</source>
        <translation>operação não suportada</translation>
    </message>
    <message>
        <source>the folder &quot;%1&quot; may not be written by you (%2), and the phone book keeps its log &quot;%3-wal&quot; beside it; copy the phone book into a folder of yours, or ask whoever may write that folder to let you</source>
        <translation>a pasta &quot;%1&quot; não pode ser gravada por você (%2), e a agenda guarda o seu registro &quot;%3-wal&quot; ao lado dela; copie a agenda para uma pasta sua ou peça a quem pode gravar nessa pasta que lhe dê permissão</translation>
    </message>
    <message>
        <source>Cannot replace &quot;%1&quot;: it is not a regular file</source>
        <translation>Não é possível substituir &quot;%1&quot;: não é um arquivo comum</translation>
    </message>
    <message>
        <source>Cannot replace &quot;%1&quot;: it is the phone book being copied</source>
        <translation>Não é possível substituir &quot;%1&quot;: é a própria agenda que está sendo copiada</translation>
    </message>
    <message>
        <source>Cannot replace &quot;%1&quot;: %2</source>
        <translation>Não é possível substituir &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>Cannot replace &quot;%1&quot;: another program has it open; close it there and try again</source>
        <translation>Não é possível substituir &quot;%1&quot;: outro programa está com o arquivo aberto; feche-o nesse programa e tente de novo</translation>
    </message>
    <message>
        <source>CSV and spreadsheet files cannot be read, nor spreadsheets written: their module &quot;%1&quot; cannot be loaded (%2)</source>
        <translation>Não é possível ler arquivos CSV e planilhas, nem gravar planilhas: o módulo deles, &quot;%1&quot;, não pôde ser carregado (%2)</translation>
    </message>
    <message>
        <source>%1; the contacts another program added could not be put in order in the file, so it is open for reading only: free space on the disk and open it again</source>
        <translation>%1; os contatos que outro programa acrescentou não puderam ser ordenados no arquivo, por isso ele está aberto somente para leitura: libere espaço no disco e abra-o de novo</translation>
    </message>
    <message>
        <source>The phone book is open for reading only: %1</source>
        <translation>A agenda está aberta somente para leitura: %1</translation>
    </message>
</context>
</TS>
