<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- Each kind of entry a .ts holds, for the table that ts_to_table.py makes of it. -->
<TS version="2.1" language="en">
<context>
    <name>Fixture</name>
    <message>
        <source>完了</source>
        <translation>Finished</translation>
    </message>
    <message>
        <source>未完</source>
        <translation type="unfinished">Half done</translation>
    </message>
    <message>
        <source>空</source>
        <translation></translation>
    </message>
    <message>
        <source>訳なし</source>
    </message>
    <message>
        <source>廃止</source>
        <translation type="obsolete">Obsolete</translation>
    </message>
    <message>
        <source>消滅</source>
        <translation type="vanished">Vanished</translation>
    </message>
    <message>
        <source>&quot;%1&quot; &amp; &lt;%2&gt;</source>
        <translation>&quot;%1&quot; &amp; &lt;%2&gt; &#x27;quoted&#x27; \n</translation>
    </message>
    <message>
        <source>%1
二行目</source>
        <translation>%1
second line</translation>
    </message>
    <message>
        <source>タブ<byte value="x9"/>区切り</source>
        <translation>tab<byte value="x9"/>separated</translation>
    </message>
</context>
<context>
    <name>Other</name>
    <message>
        <source>完了</source>
        <translation>Done elsewhere</translation>
    </message>
</context>
</TS>
