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
        <source>Cannot open file &quot;%1&quot;: No such file or directory</source>
        <translation>Não foi possível abrir o arquivo &quot;%1&quot;: ele não existe. Verifique o nome e a pasta</translation>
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
        <source>The connection string holds a password; give it through ~/.pgpass or the server&apos;s own means instead</source>
        <translation>O endereço do servidor contém uma senha; informe-a pelo arquivo ~/.pgpass ou pelos meios do próprio servidor</translation>
    </message>
</context>
<context>
    <name>UserText</name>
    <message>
        <source>Exception %1 in module %2 at %3.
%4%5</source>
        <translation type="unfinished">Exceção %1 no módulo %2 em %3.
%4%5</translation>
    </message>
    <message>
        <source>Application Error</source>
        <translation type="unfinished">Erro do aplicativo</translation>
    </message>
    <message>
        <source>Unknown exception</source>
        <translation type="unfinished">Exceção desconhecida</translation>
    </message>
</context>
</TS>
