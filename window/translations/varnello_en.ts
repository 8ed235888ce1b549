<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>ECommError</name>
    <message>
        <source>ポートは、すでにオープンされています</source>
        <translation>The port is open already</translation>
    </message>
    <message>
        <source>ポートをオープンできませんでした</source>
        <translation>The port could not be opened</translation>
    </message>
    <message>
        <source>送信用スレッドを生成できませんでした</source>
        <translation>The transmit thread could not be started</translation>
    </message>
    <message>
        <source>受信用スレッドを生成できませんでした</source>
        <translation>The receive thread could not be started</translation>
    </message>
    <message>
        <source>通信速度の設定でエラーが発生しました</source>
        <translation>Setting the bit rate failed</translation>
    </message>
    <message>
        <source>通信ビット数の設定でエラーが発生しました</source>
        <translation>Setting the character size failed</translation>
    </message>
    <message>
        <source>通信パリティチェックの設定でエラーが発生しました</source>
        <translation>Setting the parity failed</translation>
    </message>
    <message>
        <source>通信ストップビット数の設定でエラーが発生しました</source>
        <translation>Setting the stop bits failed</translation>
    </message>
    <message>
        <source>通信フロー制御の設定で失敗しました</source>
        <translation>Setting the flow control failed</translation>
    </message>
    <message>
        <source>通信タイムアウト時間の設定で失敗しました</source>
        <translation>Setting the time-outs failed</translation>
    </message>
    <message>
        <source>Ｘｏｎ文字の設定でエラーが発生しました</source>
        <translation>Setting the Xon character failed</translation>
    </message>
    <message>
        <source>Ｘｏｆｆ文字の設定でエラーが発生しました</source>
        <translation>Setting the Xoff character failed</translation>
    </message>
    <message>
        <source>通信用ポートのバッファを準備できませんでした</source>
        <translation>The port&apos;s buffers could not be set up</translation>
    </message>
</context>
<context>
    <name>FileDialogWindow</name>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1
The folder does not exist.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1
This file does not exist.
Create the file?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1
File not found.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The chosen name is too long: it needs %1 characters, and the file dialog takes at most %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file dialog could not be shown (common dialog error %1)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MessageDialog</name>
    <message>
        <source>DATA NAMEの変更ができます</source>
        <translation>DATA NAME can be changed</translation>
    </message>
</context>
<context>
    <name>PlotWindow</name>
    <message>
        <source>位置のグラフ</source>
        <translation>Position plot</translation>
    </message>
    <message>
        <source>位置</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>角度 [°]</source>
        <translation>Angle [°]</translation>
    </message>
    <message>
        <source>時間 [s]</source>
        <translation>Time [s]</translation>
    </message>
    <message>
        <source>ステップ</source>
        <translation>Step</translation>
    </message>
    <message>
        <source>CSV保存...</source>
        <translation>Save CSV...</translation>
    </message>
    <message>
        <source>PNG保存...</source>
        <translation>Save PNG...</translation>
    </message>
    <message>
        <source>目標</source>
        <translation>Target</translation>
    </message>
    <message>
        <source>CSV (*.csv)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PNG (*.png)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 に保存できません: %2</source>
        <translation>Cannot save %1: %2</translation>
    </message>
    <message>
        <source>%1 に保存しました</source>
        <translation>Saved %1</translation>
    </message>
</context>
<context>
    <name>PortFailure</name>
    <message>
        <source>「%1」にはポート番号がありません</source>
        <translation>The entry &quot;%1&quot; has no port number</translation>
    </message>
    <message>
        <source>%1: この番号のシリアルポートはありません</source>
        <translation>%1: no serial port has this number</translation>
    </message>
    <message>
        <source>%1 がありません。アダプタが接続されているか確認してください</source>
        <translation>%1 does not exist; is the adapter plugged in?</translation>
    </message>
    <message>
        <source>%1 を開く権限がありません。グループ「%2」に参加して（sudo usermod -aG %2 $USER）ログインし直してください</source>
        <translation>No permission to open %1; join the group &quot;%2&quot; (sudo usermod -aG %2 $USER), then log in again</translation>
    </message>
    <message>
        <source>%1 は他のプログラムが使用中です</source>
        <translation>%1 is in use by another program</translation>
    </message>
    <message>
        <source>%1 はシリアルポートではありません</source>
        <translation>%1 is not a serial port</translation>
    </message>
    <message>
        <source>%1 を開けません: %2</source>
        <translation>Cannot open %1: %2</translation>
    </message>
    <message>
        <source>%1 は設定を受け付けません: %2</source>
        <translation>%1 refused a setting: %2</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>ＩＤを選択してください</source>
        <translation>Please select an ID</translation>
    </message>
    <message>
        <source>スレーブなので、ストレッチ・スピード・ポジションは読み取っていません</source>
        <translation>A slave: stretch, speed and position were not read</translation>
    </message>
    <message>
        <source>ＣＯＭＭ</source>
        <translation>COMM</translation>
    </message>
    <message>
        <source>ＩＤ</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>ＲＡＴＥ</source>
        <translation>RATE</translation>
    </message>
    <message>
        <source>バージョン</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>オフセット</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>＜</source>
        <translation>&lt;</translation>
    </message>
    <message>
        <source>＞</source>
        <translation>&gt;</translation>
    </message>
    <message>
        <source>ストレッチ</source>
        <translation>Stretch</translation>
    </message>
    <message>
        <source>スピード</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>最高温度</source>
        <translation>Max temp.</translation>
    </message>
    <message>
        <source>最高電流</source>
        <translation>Max current</translation>
    </message>
    <message>
        <source>パンチ</source>
        <translation>Punch</translation>
    </message>
    <message>
        <source>デッドバンド</source>
        <translation>Dead band</translation>
    </message>
    <message>
        <source>ダンピング</source>
        <translation>Damping</translation>
    </message>
    <message>
        <source>プロテククション</source>
        <translation>Protection</translation>
    </message>
    <message>
        <source>ＭＯＶＥ</source>
        <translation>MOVE</translation>
    </message>
    <message>
        <source>リバース</source>
        <translation>Reverse</translation>
    </message>
    <message>
        <source>回転モード</source>
        <translation>Rotation mode</translation>
    </message>
    <message>
        <source>スレーブ</source>
        <translation>Slave</translation>
    </message>
    <message>
        <source>リミッタ(正転)</source>
        <translation>Limit (fwd)</translation>
    </message>
    <message>
        <source>リミッタ(逆転)</source>
        <translation>Limit (rev)</translation>
    </message>
    <message>
        <source>指定の場所には保存できません</source>
        <translation>Cannot save to the specified place</translation>
    </message>
    <message>
        <source>パラメータをサーボに書き込む</source>
        <translation>Write the parameters into the servo</translation>
    </message>
    <message>
        <source>サーボからパラメータを読み出す</source>
        <translation>Read the parameters from the servo</translation>
    </message>
    <message>
        <source>パラメータファイルを開く</source>
        <translation>Open a parameter file</translation>
    </message>
    <message>
        <source>パラメータをファイルに保存する</source>
        <translation>Save the parameters to a file</translation>
    </message>
    <message>
        <source>終了する</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>ファイル「%1」にはパラメータの値がありません。何も読み込みませんでした</source>
        <translation>The file &quot;%1&quot; holds no parameter values; nothing was loaded</translation>
    </message>
    <message>
        <source>位置のグラフ...</source>
        <translation>Position plot...</translation>
    </message>
    <message>
        <source>ステップ応答の測定中です</source>
        <translation>A step test is running</translation>
    </message>
    <message>
        <source>目標は 0〜16383 の数で入力してください</source>
        <translation>Type a target from 0 to 16383</translation>
    </message>
    <message>
        <source>IDを選択してください</source>
        <translation>Choose an ID first</translation>
    </message>
    <message>
        <source>測定中...</source>
        <translation>Measuring...</translation>
    </message>
    <message>
        <source>ステップ応答が途中で止まりました: %1</source>
        <translation>The step test stopped: %1</translation>
    </message>
    <message>
        <source>ステップ応答: %1 点、%2 秒</source>
        <translation>Step response: %1 readings, %2 s</translation>
    </message>
</context>
<context>
    <name>TTitleForm</name>
    <message>
        <source>注意：書き込こみ不可</source>
        <translation>Caution: cannot write</translation>
    </message>
    <message>
        <source>機器の接続が正しくない可能性があります。</source>
        <translation>The devices may be connected wrongly.</translation>
    </message>
    <message>
        <source>・同じＩＤの機器が複数接続されていませんか？</source>
        <translation>- Several devices with the same ID?</translation>
    </message>
    <message>
        <source>・対象外の機器が接続されていませんか？</source>
        <translation>- A device of an unsupported kind?</translation>
    </message>
</context>
</TS>
