// The one list of the program's texts, one row per entry in entry order: English, Simplified
// Chinese, Traditional Chinese. A text that occurs under several numbers ("Max", "Settings",
// "Auto", "News", "FanSpeed") is repeated, because each number has its own callers. Entries 119
// to 123 are kept empty in every language. The translations keep the printf placeholders of the
// English text in the same order, since callers format every language with the same arguments.
#include "catalogue/catalogue_table.h"

#include <iterator>

namespace orvexa {

// Long texts are split into adjacent literals at their line breaks, which the missing-comma check
// mistakes for a lost comma; a real lost comma changes the element count and fails the
// static_assert below.
// NOLINTBEGIN(bugprone-suspicious-missing-comma)
// clang-format off
const char16_t* const kCatalogueTable[] = {
    /*   0 */ u"Orvexa", u"Orvexa", u"Orvexa",
    /*   1 */ u"Overclock", u"超频", u"超頻",
    /*   2 */ u"Initiate hardware failed!\n"
              u"Please confirm NVidia driver has been installed correctly!",
              u"硬件初始化失败！\n"
              u"请确认 NVidia 驱动程序已正确安装！",
              u"硬體初始化失敗！\n"
              u"請確認 NVidia 驅動程式已正確安裝！",
    /*   3 */ u"Add font failed!", u"添加字体失败！", u"新增字型失敗！",
    /*   4 */ u"Get initiate information failed!", u"获取初始化信息失败！", u"取得初始化資訊失敗！",
    /*   5 */ u"GPU %d temperature is too high!!!\n",
              u"GPU %d 温度过高！！！\n",
              u"GPU %d 溫度過高！！！\n",
    /*   6 */ u"Hardware settings applied!", u"硬件设置已应用！", u"硬體設定已套用！",
    /*   7 */ u"Overclocking apply failed!", u"超频设置应用失败！", u"超頻設定套用失敗！",
    /*   8 */ u"Link", u"联动", u"連動",
    /*   9 */ u"Link GPU clock and shader clock",
              u"联动 GPU 频率与着色器频率",
              u"連動 GPU 時脈與著色器時脈",
    /*  10 */ u"Linked", u"已联动", u"已連動",
    /*  11 */ u"Unlinked", u"未联动", u"未連動",
    /*  12 */ u"Clock work mode", u"频率工作模式", u"時脈工作模式",
    /*  13 */ u"About", u"关于", u"關於",
    /*  14 */ u"APPLY", u"应用", u"套用",
    /*  15 */ u"Test", u"测试", u"測試",
    /*  16 */ u"Min", u"最小", u"最小",
    /*  17 */ u"Max", u"最大", u"最大",
    /*  18 */ u"GPU Clock", u"GPU 频率", u"GPU 時脈",
    /*  19 */ u"Memory Clock", u"显存频率", u"記憶體時脈",
    /*  20 */ u"Shader Clock", u"着色器频率", u"著色器時脈",
    /*  21 */ u"Temperature", u"温度", u"溫度",
    /*  22 */ u"Fan Speed", u"风扇转速", u"風扇轉速",
    /*  23 */ u"GPU Voltage", u"GPU 电压", u"GPU 電壓",
    /*  24 */ u"Power", u"功耗", u"功耗",
    /*  25 */ u"Memory Voltage", u"显存电压", u"記憶體電壓",
    /*  26 */ u"12v Voltage", u"12v 电压", u"12v 電壓",
    /*  27 */ u" 3.3v Voltage", u" 3.3v 电压", u" 3.3v 電壓",
    /*  28 */ u"Mode", u"模式", u"模式",
    /*  29 */ u"Auto", u"自动", u"自動",
    /*  30 */ u"Manual", u"手动", u"手動",
    /*  31 */ u"Max", u"最大", u"最大",
    /*  32 */ u"Normal", u"标准", u"標準",
    /*  33 */ u"Silent", u"静音", u"靜音",
    /*  34 */ u"2D", u"2D", u"2D",
    /*  35 */ u"3D", u"3D", u"3D",
    /*  36 */ u"3D Low", u"3D 低负载", u"3D 低負載",
    /*  37 */ u"3D PERF", u"3D 性能", u"3D 效能",
    /*  38 */ u"Fan Speed Setting: ", u"风扇转速设置：", u"風扇轉速設定：",
    /*  39 */ u"Over Clock Setting: (MHz)", u"超频设置：(MHz)", u"超頻設定：(MHz)",
    /*  40 */ u"Temp. Setting: (c)", u"温度设置：(°C)", u"溫度設定：(°C)",
    /*  41 */ u"Fan Control Mode", u"风扇控制模式", u"風扇控制模式",
    /*  42 */ u"Fan speed will be adjusted by the temperature automatically.",
              u"风扇转速将根据温度自动调节。",
              u"風扇轉速將依溫度自動調整。",
    /*  43 */ u"GPU", u"GPU", u"GPU",
    /*  44 */ u"Shader", u"着色器", u"著色器",
    /*  45 */ u"Mem.", u"显存", u"記憶體",
    /*  46 */ u"Alarm Temperature", u"报警温度", u"警報溫度",
    /*  47 */ u"Max:", u"最大：", u"最大：",
    /*  48 */ u"English", u"英语", u"英文",
    /*  49 */ u"Chinese(Simplified)", u"简体中文", u"簡體中文",
    /*  50 */ u"Chinese(Traditional)", u"繁体中文", u"繁體中文",
    /*  51 */ u"OK", u"确定", u"確定",
    /*  52 */ u"Cancel", u"取消", u"取消",
    /*  53 */ u"Sorry! Lumora 2.0.1.6HD does not support current OS!",
              u"抱歉！Lumora 2.0.1.6HD 不支持当前操作系统！",
              u"抱歉！Lumora 2.0.1.6HD 不支援目前的作業系統！",
    /*  54 */ u"Initiate application failed!", u"应用程序初始化失败！", u"應用程式初始化失敗！",
    /*  55 */ u"Initiate instance failed!", u"实例初始化失败！", u"執行個體初始化失敗！",
    /*  56 */ u"SLI is disabled!", u"SLI 已禁用！", u"SLI 已停用！",
    /*  57 */ u"Failed to get the web information!", u"获取网络信息失败！", u"取得網路資訊失敗！",
    /*  58 */ u"In getting the web information...", u"正在获取网络信息...", u"正在取得網路資訊...",
    /*  59 */ u"Applying hardware settings canceled!",
              u"已取消应用硬件设置！",
              u"已取消套用硬體設定！",
    /*  60 */ u"The changes may cause system unsteadily or hardware failure.\n"
              u"Operator will take the consequences of the changes.\n"
              u"Do you continue?",
              u"这些更改可能导致系统不稳定或硬件故障。\n"
              u"操作者须自行承担更改带来的后果。\n"
              u"是否继续？",
              u"這些變更可能導致系統不穩定或硬體故障。\n"
              u"操作者須自行承擔變更帶來的後果。\n"
              u"是否繼續？",
    /*  61 */ u"Orvexa has been started by other user.",
              u"Orvexa 已由其他用户启动。",
              u"Orvexa 已由其他使用者啟動。",
    /*  62 */ u"  RESET", u"  重置", u"  重設",
    /*  63 */ u"Extension BIOS file name must be .ROM or .NVR!",
              u"BIOS 文件扩展名必须为 .ROM 或 .NVR！",
              u"BIOS 檔案副檔名必須為 .ROM 或 .NVR！",
    /*  64 */ u"BIOS of GPU %d Updated failed!",
              u"GPU %d 的 BIOS 更新失败！",
              u"GPU %d 的 BIOS 更新失敗！",
    /*  65 */ u"BIOS Updated of GPU %d successfully!",
              u"GPU %d 的 BIOS 更新成功！",
              u"GPU %d 的 BIOS 更新成功！",
    /*  66 */ u"Update", u"更新", u"更新",
    /*  67 */ u"Restore", u"恢复", u"還原",
    /*  68 */ u"During BIOS of GPU %d is updating, please do not close the Lumora!",
              u"GPU %d 的 BIOS 正在更新，请勿关闭 Lumora！",
              u"GPU %d 的 BIOS 正在更新，請勿關閉 Lumora！",
    /*  69 */ u"Main window", u"主窗口", u"主視窗",
    /*  70 */ u"Quit", u"退出", u"結束",
    /*  71 */ u"Show at startup", u"启动时显示", u"啟動時顯示",
    /*  72 */ u"Save hardware settings on exit", u"退出时保存硬件设置", u"結束時儲存硬體設定",
    /*  73 */ u"Help", u"帮助", u"說明",
    /*  74 */ u"Are you sure to restore the default hardware settings?",
              u"确定要恢复默认硬件设置吗？",
              u"確定要還原預設硬體設定嗎？",
    /*  75 */ u"Settings", u"设置", u"設定",
    /*  76 */ u"Initializing, please wait...", u"正在初始化，请稍候...", u"正在初始化，請稍候...",
    /*  77 */ u"Initialize failed!\n"
              u"Would you like to run Lumora at the next reboot?",
              u"初始化失败！\n"
              u"是否在下次重启时运行 Lumora？",
              u"初始化失敗！\n"
              u"是否在下次重新開機時執行 Lumora？",
    /*  78 */ u"Do not run", u"不运行", u"不執行",
    /*  79 */ u"Run", u"运行", u"執行",
    /*  80 */ u"Run and minimize", u"运行并最小化", u"執行並最小化",
    /*  81 */ u"Run and minimize to system tray",
              u"运行并最小化到系统托盘",
              u"執行並最小化至系統匣",
    /*  82 */ u"Apply hardware settings and quit", u"应用硬件设置后退出", u"套用硬體設定後結束",
    /*  83 */ u"Startup", u"启动", u"啟動",
    /*  84 */ u"About Dialog", u"关于对话框", u"關於對話方塊",
    /*  85 */ u"Save Hardware Settings", u"保存硬件设置", u"儲存硬體設定",
    /*  86 */ u"Lumora BIOS", u"Lumora BIOS", u"Lumora BIOS",
    /*  87 */ u"Driver&&BIOS Update", u"驱动&&BIOS 更新", u"驅動程式&&BIOS 更新",
    /*  88 */ u"View", u"查看", u"檢視",
    /*  89 */ u"Tool Bar", u"工具栏", u"工具列",
    /*  90 */ u"Status Bar", u"状态栏", u"狀態列",
    /*  91 */ u"Driver Update", u"驱动更新", u"驅動程式更新",
    /*  92 */ u"BIOS Update", u"BIOS 更新", u"BIOS 更新",
    /*  93 */ u"News", u"新闻", u"新聞",
    /*  94 */ u"Please select GPU", u"请选择 GPU", u"請選擇 GPU",
    /*  95 */ u"Applying hardware settings  of GPU %d, please do not close the Lumora!",
              u"正在应用 GPU %d 的硬件设置，请勿关闭 Lumora！",
              u"正在套用 GPU %d 的硬體設定，請勿關閉 Lumora！",
    /*  96 */ u"Get driver information failed!", u"获取驱动信息失败！", u"取得驅動程式資訊失敗！",
    /*  97 */ u"Get BIOS information failed.", u"获取 BIOS 信息失败。", u"取得 BIOS 資訊失敗。",
    /*  98 */ u"Get news failed!", u"获取新闻失败！", u"取得新聞失敗！",
    /*  99 */ u"Product Information", u"产品信息", u"產品資訊",
    /* 100 */ u"GPU ID", u"GPU ID", u"GPU ID",
    /* 101 */ u"BIOS Version", u"BIOS 版本", u"BIOS 版本",
    /* 102 */ u"News has been updated. \n"
              u"Please check!",
              u"新闻已更新。\n"
              u"请查看！",
              u"新聞已更新。\n"
              u"請查看！",
    /* 103 */ u"Current clock information", u"当前频率信息", u"目前時脈資訊",
    /* 104 */ u"Work Mode", u"工作模式", u"工作模式",
    /* 105 */ u"Driver Version", u"驱动版本", u"驅動程式版本",
    /* 106 */ u"Curve Drawing", u"曲线绘制", u"曲線繪製",
    /* 107 */ u"Enable", u"启用", u"啟用",
    /* 108 */ u"Sampling period", u"采样周期", u"取樣週期",
    /* 109 */ u"s", u"秒", u"秒",
    /* 110 */ u"Display grid", u"显示网格", u"顯示格線",
    /* 111 */ u"The operation will set your graphic card running out of the range of the "
              u"manufacturer setted, and may cause system unsteadily or hardware failure.\n"
              u"Operator will take the consequences.\n"
              u"Do you continue?",
              u"此操作将使显卡超出厂商设定的范围运行，可能导致系统不稳定或硬件故障。\n"
              u"操作者须自行承担后果。\n"
              u"是否继续？",
              u"此操作將使顯示卡超出廠商設定的範圍運作，可能導致系統不穩定或硬體故障。\n"
              u"操作者須自行承擔後果。\n"
              u"是否繼續？",
    /* 112 */ u"Auto Update", u"自动更新", u"自動更新",
    /* 113 */ u"New version has been downloaded. Lumora will be auto updated after %ds.",
              u"新版本已下载。Lumora 将在 %d 秒后自动更新。",
              u"新版本已下載。Lumora 將在 %d 秒後自動更新。",
    /* 114 */ u"Are you sure to flash '%s'?", u"确定要刷写“%s”吗？", u"確定要燒錄「%s」嗎？",
    /* 115 */ u"Profile", u"配置文件", u"設定檔",
    /* 116 */ u"SAVE      ", u"保存      ", u"儲存      ",
    /* 117 */ u"LOAD", u"加载", u"載入",
    /* 118 */ u"System will shutdown in %d seconds!!!",
              u"系统将在 %d 秒后关机！！！",
              u"系統將在 %d 秒後關機！！！",
    /* 119 */ u"", u"", u"",
    /* 120 */ u"", u"", u"",
    /* 121 */ u"", u"", u"",
    /* 122 */ u"", u"", u"",
    /* 123 */ u"", u"", u"",
    /* 124 */ u"Change Password", u"修改密码", u"變更密碼",
    /* 125 */ u"Original password", u"原密码", u"原密碼",
    /* 126 */ u"New password", u"新密码", u"新密碼",
    /* 127 */ u"Confirm password", u"确认密码", u"確認密碼",
    /* 128 */ u"Input Password", u"输入密码", u"輸入密碼",
    /* 129 */ u"Please input password:", u"请输入密码：", u"請輸入密碼：",
    /* 130 */ u"Password error!", u"密码错误！", u"密碼錯誤！",
    /* 131 */ u"New password and confirmed password are different!",
              u"新密码与确认密码不一致！",
              u"新密碼與確認密碼不一致！",
    /* 132 */ u"Current GPU Voltage", u"当前 GPU 电压", u"目前 GPU 電壓",
    /* 133 */ u"Power State", u"电源状态", u"電源狀態",
    /* 134 */ u"HDMI", u"HDMI", u"HDMI",
    /* 135 */ u"Front Left", u"左前", u"左前",
    /* 136 */ u"Front Right", u"右前", u"右前",
    /* 137 */ u"Side Left", u"左侧", u"左側",
    /* 138 */ u"Side Right", u"右侧", u"右側",
    /* 139 */ u"Back Left", u"左后", u"左後",
    /* 140 */ u"Back Right", u"右后", u"右後",
    /* 141 */ u"Center", u"中置", u"中置",
    /* 142 */ u"Subwoofer", u"低音炮", u"重低音",
    /* 143 */ u"Auto Select HDMI Device", u"自动选择 HDMI 设备", u"自動選擇 HDMI 裝置",
    /* 144 */ u"Play", u"播放", u"播放",
    /* 145 */ u"Sounds and Audio Devices Properties", u"声音和音频设备属性", u"聲音及音訊裝置內容",
    /* 146 */ u"Audio", u"音频", u"音訊",
    /* 147 */ u"OVER VOLTAGE (mv)", u"过电压 (mv)", u"過電壓 (mv)",
    /* 148 */ u"MEMORY VOLTAGE (V/mv)", u"显存电压 (V/mv)", u"記憶體電壓 (V/mv)",
    /* 149 */ u"GPU CLOCK (MHz)", u"GPU 频率 (MHz)", u"GPU 時脈 (MHz)",
    /* 150 */ u"SHADER CLOCK (MHz)", u"着色器频率 (MHz)", u"著色器時脈 (MHz)",
    /* 151 */ u"MEMORY CLOCK (MHz)", u"显存频率 (MHz)", u"記憶體時脈 (MHz)",
    /* 152 */ u"FAN SPEED (%)", u"风扇转速 (%)", u"風扇轉速 (%)",
    /* 153 */ u"Fan Speed (RPM)", u"风扇转速 (RPM)", u"風扇轉速 (RPM)",
    /* 154 */ u"GPU Volt (Absolute V/mV)", u"GPU 电压 (绝对值 V/mV)", u"GPU 電壓 (絕對值 V/mV)",
    /* 155 */ u"Set as system default audio device\n"
              u"automatically",
              u"自动设为系统\n"
              u"默认音频设备",
              u"自動設為系統\n"
              u"預設音訊裝置",
    /* 156 */ u"Turn the linkage between Core Clock Frequency and Shader Clock Frequency On or "
              u"Off.\n"
              u"Tips: When linkage is turned On, Core Clock Frequency and Shader Clock Frequency "
              u"is adjusted together at a fixed rate. \n"
              u"When linkage is turned Off, Core Clock Frequency and Shader Clock Frequency can "
              u"be adjusted independently. This allows greater overclocking flexibility.",
              u"开启或关闭核心频率与着色器频率之间的联动。\n"
              u"提示：开启联动时，核心频率与着色器频率按固定比例同步调节。\n"
              u"关闭联动时，核心频率与着色器频率可分别调节，使超频更加灵活。",
              u"開啟或關閉核心時脈與著色器時脈之間的連動。\n"
              u"提示：開啟連動時，核心時脈與著色器時脈依固定比例同步調整。\n"
              u"關閉連動時，核心時脈與著色器時脈可分別調整，讓超頻更有彈性。",
    /* 157 */ u"Used to adjust GPU core clock frequency.",
              u"用于调节 GPU 核心频率。",
              u"用於調整 GPU 核心時脈。",
    /* 158 */ u"Used to adjust GPU shader clock frequency.",
              u"用于调节 GPU 着色器频率。",
              u"用於調整 GPU 著色器時脈。",
    /* 159 */ u"Used to adjust video memory clock frequency.",
              u"用于调节显存频率。",
              u"用於調整顯示記憶體時脈。",
    /* 160 */ u"Fan speed can be chosen between “Auto” or “Manual” mode. \n"
              u"When Auto Mode is chosen, fan speed will be adjusted automatically based on "
              u"graphics card’s power consumption. \n"
              u"When Manual Mode is chosen, fan speed can be adjusted manually based on user’s "
              u"preference.\n"
              u"This feature is only available when the graphics card supports “Smart Fan”, "
              u"otherwise this option will be blanked.",
              u"风扇转速可选择“自动”或“手动”模式。\n"
              u"选择自动模式时，风扇转速将根据显卡的功耗自动调节。\n"
              u"选择手动模式时，可按个人喜好手动调节风扇转速。\n"
              u"此功能仅在显卡支持“智能风扇”时可用，否则此选项将显示为空白。",
              u"風扇轉速可選擇「自動」或「手動」模式。\n"
              u"選擇自動模式時，風扇轉速將依顯示卡的功耗自動調整。\n"
              u"選擇手動模式時，可依個人偏好手動調整風扇轉速。\n"
              u"此功能僅在顯示卡支援「智慧風扇」時可用，否則此選項將顯示為空白。",
    /* 161 */ u"Used to adjust GPU core voltage.\n"
              u"This feature requires hardware support. Graphics cards that do not support this "
              u"feature will have the option blanked.",
              u"用于调节 GPU 核心电压。\n"
              u"此功能需要硬件支持，不支持此功能的显卡上此选项将显示为空白。",
              u"用於調整 GPU 核心電壓。\n"
              u"此功能需要硬體支援，不支援此功能的顯示卡上此選項將顯示為空白。",
    /* 162 */ u"Used to save current settings or load saved settings.",
              u"用于保存当前设置或加载已保存的设置。",
              u"用於儲存目前設定或載入已儲存的設定。",
    /* 163 */ u"Apply all settings to the graphics card.\n"
              u"Settings are only effective when the apply button is pressed.",
              u"将所有设置应用到显卡。\n"
              u"只有按下“应用”按钮后设置才会生效。",
              u"將所有設定套用至顯示卡。\n"
              u"只有按下「套用」按鈕後設定才會生效。",
    /* 164 */ u"Restore all settings to system default.",
              u"将所有设置恢复为系统默认值。",
              u"將所有設定還原為系統預設值。",
    /* 165 */ u"Used to flash graphics card BIOS.",
              u"用于刷写显卡 BIOS。",
              u"用於燒錄顯示卡 BIOS。",
    /* 166 */ u"MDT.", u"MDT.", u"MDT.",
    /* 167 */ u"Used to monitor GPU operating frequency, temperature, fan speed and power "
              u"consumption. \n"
              u"(Note: The number of monitor items varies with graphics card models)",
              u"用于监控 GPU 运行频率、温度、风扇转速和功耗。\n"
              u"（注：监控项目的数量因显卡型号而异）",
              u"用於監控 GPU 運作時脈、溫度、風扇轉速及功耗。\n"
              u"（註：監控項目的數量依顯示卡型號而異）",
    /* 168 */ u"This feature helps user to test and set multi-channel speakers. \n"
              u"(Note: This feature requires graphics card with internal HDMI Audio support, such "
              u"as GeForce 210)",
              u"此功能帮助用户测试和设置多声道扬声器。\n"
              u"（注：此功能需要显卡支持内置 HDMI 音频，例如 GeForce 210）",
              u"此功能協助使用者測試及設定多聲道喇叭。\n"
              u"（註：此功能需要顯示卡支援內建 HDMI 音訊，例如 GeForce 210）",
    /* 169 */ u"Graphics card 2D operating frequency.",
              u"显卡 2D 运行频率。",
              u"顯示卡 2D 運作時脈。",
    /* 170 */ u"3D low-load.", u"3D 低负载。", u"3D 低負載。",
    /* 171 */ u"3D high-load.", u"3D 高负载。", u"3D 高負載。",
    /* 172 */ u"Visit Vantor website.", u"访问 Vantor 网站。", u"造訪 Vantor 網站。",
    /* 173 */ u"Shows current GPU temperature.", u"显示当前 GPU 温度。", u"顯示目前 GPU 溫度。",
    /* 174 */ u"Shows current CUDA Cores.", u"显示当前 CUDA 核心数。", u"顯示目前 CUDA 核心數。",
    /* 175 */ u"Orvexa supports synchronous adjustment of 3 GPUs or changing their settings "
              u"independently.",
              u"Orvexa 支持同步调节 3 个 GPU，也可分别更改各 GPU 的设置。",
              u"Orvexa 支援同步調整 3 個 GPU，也可分別變更各 GPU 的設定。",
    /* 176 */ u"Settings", u"设置", u"設定",
    /* 177 */ u"Minimize", u"最小化", u"最小化",
    /* 178 */ u"Exit", u"退出", u"結束",
    /* 179 */ u"Sound", u"声音", u"聲音",
    /* 180 */ u"Playback", u"播放", u"播放",
    /* 181 */ u"TEMP.(C)", u"温度(C)", u"溫度(C)",
    /* 182 */ u"POWER(W)", u"功耗(W)", u"功耗(W)",
    /* 183 */ u"CUDA Cores", u"CUDA 核心", u"CUDA 核心",
    /* 184 */ u"Fan and temperature associated", u"风扇与温度关联", u"風扇與溫度連動",
    /* 185 */ u"Adjusting core voltage may result in system instability or even cause permanent "
              u"damage to hardware. \n"
              u"Use it at your own risk. \n"
              u"Do you wish to continue?",
              u"调节核心电压可能导致系统不稳定，甚至对硬件造成永久性损坏。\n"
              u"使用风险由您自行承担。\n"
              u"是否继续？",
              u"調整核心電壓可能導致系統不穩定，甚至對硬體造成永久性損壞。\n"
              u"使用風險由您自行承擔。\n"
              u"是否繼續？",
    /* 186 */ u"Temp low", u"低温", u"低溫",
    /* 187 */ u"Temp over", u"温度过高", u"溫度過高",
    /* 188 */ u"FanSpeed", u"风扇转速", u"風扇轉速",
    /* 189 */ u"FanSpeed", u"风扇转速", u"風扇轉速",
    /* 190 */ u"About Orvexa", u"关于 Orvexa", u"關於 Orvexa",
    /* 191 */ u"°C", u"°C", u"°C",
    /* 192 */ u"Custom mode", u"自定义模式", u"自訂模式",
    /* 193 */ u"Silent mode", u"静音模式", u"靜音模式",
    /* 194 */ u"Performance mode", u"性能模式", u"效能模式",
    /* 195 */ u"Advanced Fan Control", u"高级风扇控制", u"進階風扇控制",
    /* 196 */ u"IPHONE Control", u"IPHONE 控制", u"IPHONE 控制",
    /* 197 */ u"Check for update", u"检查更新", u"檢查更新",
    /* 198 */ u"Online Update", u"在线更新", u"線上更新",
    /* 199 */ u"Next", u"下一步", u"下一步",
    /* 200 */ u"Download", u"下载", u"下載",
    /* 201 */ u"Welcome to the Vantor Lumora \n"
              u"Plus update utility.",
              u"欢迎使用 Vantor Lumora\n"
              u"Plus 更新工具。",
              u"歡迎使用 Vantor Lumora\n"
              u"Plus 更新工具。",
    /* 202 */ u"This tool will check online for the latest updates \n"
              u"to your software.",
              u"此工具将在线检查\n"
              u"您的软件的最新更新。",
              u"此工具將線上檢查\n"
              u"您的軟體的最新更新。",
    /* 203 */ u"Using the internet connection for online update operations.",
              u"将使用互联网连接进行在线更新。",
              u"將使用網際網路連線進行線上更新。",
    /* 204 */ u"Click Next to begin.", u"单击“下一步”开始。", u"按一下「下一步」開始。",
    /* 205 */ u"Thank you for using online update.", u"感谢使用在线更新。", u"感謝使用線上更新。",
    /* 206 */ u"There is no latest product updates.",
              u"暂无最新产品更新。",
              u"目前沒有最新的產品更新。",
    /* 207 */ u"If you want to learn about the latest product releases\n"
              u" dynamic, please pay attention:",
              u"如需了解最新产品发布\n"
              u"动态，请关注：",
              u"如需了解最新產品發布\n"
              u"動態，請關注：",
    /* 208 */ u"Hope you'll continue to focus on our product updates.",
              u"希望您继续关注我们的产品更新。",
              u"希望您繼續關注我們的產品更新。",
    /* 209 */ u"Currently have the following update", u"当前有以下更新", u"目前有以下更新",
    /* 210 */ u"Updates:", u"更新：", u"更新：",
    /* 211 */ u"Details:", u"详细信息：", u"詳細資訊：",
    /* 212 */ u"Network connection failed. Please check the network",
              u"网络连接失败，请检查网络",
              u"網路連線失敗，請檢查網路",
    /* 213 */ u"Can not update the software. \n"
              u"Make sure the network connection is normal",
              u"无法更新软件。\n"
              u"请确认网络连接正常",
              u"無法更新軟體。\n"
              u"請確認網路連線正常",
    /* 214 */ u"FanSpeed", u"风扇转速", u"風扇轉速",
    /* 215 */ u"Normal fan speed %d, and now speed is %d,recommended to check.",
              u"正常风扇转速为 %d，当前转速为 %d，建议检查。",
              u"正常風扇轉速為 %d，目前轉速為 %d，建議檢查。",
    /* 216 */ u"Normal fan speed %d, and now speed is %d,Ok.",
              u"正常风扇转速为 %d，当前转速为 %d，正常。",
              u"正常風扇轉速為 %d，目前轉速為 %d，正常。",
    /* 217 */ u"This feature only support 260 after the driver, update the driver version.",
              u"此功能仅支持 260 及以后版本的驱动程序，请更新驱动版本。",
              u"此功能僅支援 260 以後版本的驅動程式，請更新驅動程式版本。",
    /* 218 */ u"Current Frequency:  %d", u"当前频率：%d", u"目前頻率：%d",
    /* 219 */ u"Current Channels:  ", u"当前声道：", u"目前聲道：",
    /* 220 */ u"News", u"新闻", u"新聞",
    /* 221 */ u"Automatic pop-up message", u"自动弹出消息", u"自動彈出訊息",
    /* 222 */ u"Memory Size", u"显存容量", u"記憶體容量",
    /* 223 */ u"Bus Width", u"位宽", u"匯流排寬度",
    /* 224 */ u"Memory Type", u"显存类型", u"記憶體類型",
    /* 225 */ u"Power Target", u"功耗目标", u"功耗目標",
    /* 226 */ u"Current Clock", u"当前频率", u"目前時脈",
    /* 227 */ u"Gpu Clock", u"GPU 频率", u"GPU 時脈",
    /* 228 */ u"Default Clock", u"默认频率", u"預設時脈",
    /* 229 */ u"Base Clock", u"基础频率", u"基礎時脈",
    /* 230 */ u"Boost Clock", u"加速频率", u"加速時脈",
    /* 231 */ u"Gpu Load", u"GPU 负载", u"GPU 負載",
    /* 232 */ u"Usage", u"使用率", u"使用率",
    /* 233 */ u"MCU", u"MCU", u"MCU",
    /* 234 */ u"VPU", u"VPU", u"VPU",
    /* 235 */ u"Unlock Min", u"解锁最小值", u"解鎖最小值",
    /* 236 */ u"Unlock Max", u"解锁最大值", u"解鎖最大值",
    /* 237 */ u"Select GPU", u"选择 GPU", u"選擇 GPU",
    /* 238 */ u"Fixed speed", u"固定转速", u"固定轉速",
    /* 239 */ u"Auto", u"自动", u"自動",
    /* 240 */ u"Custom", u"自定义", u"自訂",
    /* 241 */ u"Show / Hide overclocking interface", u"显示 / 隐藏超频界面", u"顯示 / 隱藏超頻介面",
    /* 242 */ u"Advanced fan control has two modes: \n"
              u"1 smooth type: According to the graphics of the curve continuity;\n"
              u"2 zigzag: According to several points of the curve phase jump;",
              u"高级风扇控制有两种模式：\n"
              u"1 平滑型：按曲线连续变化；\n"
              u"2 阶梯型：按曲线上的若干点跳变；",
              u"進階風扇控制有兩種模式：\n"
              u"1 平滑型：依曲線連續變化；\n"
              u"2 階梯型：依曲線上的數個點跳變；",
    /* 243 */ u"Used to adjust Memory voltage.\n"
              u"This feature requires hardware support. Graphics cards that do not support this "
              u"feature will have the option blanked.",
              u"用于调节显存电压。\n"
              u"此功能需要硬件支持，不支持此功能的显卡上此选项将显示为空白。",
              u"用於調整記憶體電壓。\n"
              u"此功能需要硬體支援，不支援此功能的顯示卡上此選項將顯示為空白。",
    /* 244 */ u"Monitors", u"监控", u"監控",
    /* 245 */ u"Hide", u"隐藏", u"隱藏",
    /* 246 */ u"Close", u"关闭", u"關閉",
    /* 247 */ u"Open Saved File?", u"打开已保存的文件？", u"開啟已儲存的檔案？",
    /* 248 */ u"GPU CLK OFFSET (Mhz)", u"GPU 频率偏移 (MHz)", u"GPU 時脈偏移 (MHz)",
    /* 249 */ u"MEM CLK OFFSET (Mhz)", u"显存频率偏移 (MHz)", u"記憶體時脈偏移 (MHz)",
    /* 250 */ u"FRAME RATE TARGET (FPS)", u"帧率目标 (FPS)", u"影格速率目標 (FPS)",
    /* 251 */ u"WARNING! Overclocking your graphics card may result in system failure or even "
              u"cause permanent hardware damage.\n"
              u"This button will also increase the power target(the maximum amount of power "
              u"consumed by the graphics card) of GTX680 to maximum(around 130%) in order to "
              u"allow greater overclocking. \n"
              u"\n"
              u"Do you wish to proceed?",
              u"警告！超频可能导致系统故障，甚至对硬件造成永久性损坏。\n"
              u"此按钮还会将 GTX680 的功耗目标（显卡允许消耗的最大功率）提高到最大值（约 130%），"
              u"以获得更大的超频空间。\n"
              u"\n"
              u"是否继续？",
              u"警告！超頻可能導致系統故障，甚至對硬體造成永久性損壞。\n"
              u"此按鈕也會將 GTX680 的功耗目標（顯示卡允許消耗的最大功率）提高至最大值（約 "
              u"130%），以獲得更大的超頻空間。\n"
              u"\n"
              u"是否繼續？",
    /* 252 */ u"Increase the dynamic frequency of the GPU. \n"
              u"This raises maximum core clocks for faster performance when the GPU is in use.",
              u"提高 GPU 的动态频率。\n"
              u"在 GPU 工作时提高最大核心频率，以获得更高性能。",
              u"提高 GPU 的動態時脈。\n"
              u"在 GPU 運作時提高最大核心時脈，以獲得更高效能。",
    /* 253 */ u"Increase the dynamic frequency of the GPU. \n"
              u"This raises maximum Memory clocks for faster performance when the GPU is in use.",
              u"提高 GPU 的动态频率。\n"
              u"在 GPU 工作时提高最大显存频率，以获得更高性能。",
              u"提高 GPU 的動態時脈。\n"
              u"在 GPU 運作時提高最大記憶體時脈，以獲得更高效能。",
    /* 254 */ u"Used to adjust the frame rate control",
              u"用于调节帧率控制",
              u"用於調整影格速率控制",
    /* 255 */ u"Warning", u"警告", u"警告",
    /* 256 */ u"POWER TARGET (%)", u"功耗目标 (%)", u"功耗目標 (%)",
    /* 257 */ u"Adjust the power target of the graphics card. \n"
              u"Power target is the maximum power consumption allowed by the graphics card. \n"
              u"Increasing the power target will allow the card to run at higher power "
              u"consumption, resulting in higher clock speed. \n"
              u"In contrast, decreasing the power target will force the card to run at lower "
              u"clock speed to decrease power consumption.",
              u"调节显卡的功耗目标。\n"
              u"功耗目标是显卡允许的最大功耗。\n"
              u"提高功耗目标可让显卡以更高的功耗运行，从而获得更高的频率。\n"
              u"反之，降低功耗目标会迫使显卡以较低的频率运行，以降低功耗。",
              u"調整顯示卡的功耗目標。\n"
              u"功耗目標是顯示卡允許的最大功耗。\n"
              u"提高功耗目標可讓顯示卡以更高的功耗運作，進而獲得更高的時脈。\n"
              u"反之，降低功耗目標會迫使顯示卡以較低的時脈運作，以降低功耗。",
    /* 258 */ u"DRIVER   ", u"驱动   ", u"驅動程式   ",
    /* 259 */ u"3.3V Voltage 3.14", u"3.3V 电压 3.14", u"3.3V 電壓 3.14",
    /* 260 */ u"5V Voltage   4.75", u"5V 电压   4.75", u"5V 電壓   4.75",
    /* 261 */ u"12V Voltage 11.40", u"12V 电压 11.40", u"12V 電壓 11.40",
    /* 262 */ u"FAN1          20%", u"风扇1          20%", u"風扇1          20%",
    /* 263 */ u"FAN2          20%", u"风扇2          20%", u"風扇2          20%",
    /* 264 */ u"TEMPERATURE TARGET (°C)", u"温度目标 (°C)", u"溫度目標 (°C)",
    /* 265 */ u"TEMP(°C)", u"温度(°C)", u"溫度(°C)",
    /* 266 */ u"Speed(%)", u"转速(%)", u"轉速(%)",
};
// clang-format on
// NOLINTEND(bugprone-suspicious-missing-comma)

static_assert(std::size(kCatalogueTable) == kCatalogueTableSize,
              "every catalogue entry holds exactly three texts");

}  // namespace orvexa
