TGD	100
1a	m_SaveTime	19	"2026/12/13 22:16:23"
1a	m_GameDataTitle	5	"title"
1a	m_RestoreSequence	0	""
1a	m_RestoreSubParam	0	""
15	m_GameDataOption	0
0b	m_IsSelecting	0
05	m_LastSelectNum	0
05	m_CancelSelectNum	0
1a	m_SelectHash	0	""
20	m_SelectMenuItemList	GxSelectMenuItem	11	{
1a	m_Text	0	""
1a	m_Label	0	""
0b	m_Enable	1
0b	m_Visible	1
0b	m_BeforeSelected	0
0b	m_UseGosub	0
1a	m_Text	0	""
1a	m_Label	0	""
0b	m_Enable	1
0b	m_Visible	1
0b	m_BeforeSelected	0
0b	m_UseGosub	0
1a	m_Text	0	""
1a	m_Label	0	""
0b	m_Enable	1
0b	m_Visible	1
0b	m_BeforeSelected	0
0b	m_UseGosub	0
1a	m_Text	0	""
1a	m_Label	0	""
0b	m_Enable	1
0b	m_Visible	1
0b	m_BeforeSelected	0
0b	m_UseGosub	0
1a	m_Text	0	""
1a	m_Label	0	""
0b	m_Enable	1
0b	m_Visible	1
0b	m_BeforeSelected	0
0b	m_UseGosub	0
1a	m_Text	0	""
1a	m_Label	0	""
0b	m_Enable	1
0b	m_Visible	1
0b	m_BeforeSelected	0
0b	m_UseGosub	0
1a	m_Text	0	""
1a	m_Label	0	""
0b	m_Enable	1
0b	m_Visible	1
0b	m_BeforeSelected	0
0b	m_UseGosub	0
1a	m_Text	0	""
1a	m_Label	0	""
0b	m_Enable	1
0b	m_Visible	1
0b	m_BeforeSelected	0
0b	m_UseGosub	0
1a	m_Text	0	""
1a	m_Label	0	""
0b	m_Enable	1
0b	m_Visible	1
0b	m_BeforeSelected	0
0b	m_UseGosub	0
1a	m_Text	0	""
1a	m_Label	0	""
0b	m_Enable	1
0b	m_Visible	1
0b	m_BeforeSelected	0
0b	m_UseGosub	0
1a	m_Text	0	""
1a	m_Label	0	""
0b	m_Enable	1
0b	m_Visible	1
0b	m_BeforeSelected	0
0b	m_UseGosub	0
21	}
05	m_Hold_WaitClick	0
05	m_Hold_WaitTime	0
05	m_Hold_WaitTime_TimeLeft	0
05	m_Hold_EndOfMovie	0
05	m_Hold_EndOfLayerActionAll	0
05	m_Hold_EndOfLayerActionSeparate	0
1a	m_Hold_EndOfLayerActionSeparate_LayerName	0	""
05	m_Hold_EndOfBGM	0
05	m_Hold_EndOfBGV	0
05	m_Hold_EndOfSE	0
05	m_Hold_EndOfVoice	0
05	m_NameIdentifyMode	2
0b	m_IgnoreKinsoku	0
05	m_LastDialogResult	0
20	m_MessageLog	GxMessageLogElement	1	{
1a	m_Name	3	"栞"
1a	m_Message	15	"メッセージ"
0b	m_IgnoreKinsoku	0
0b	m_DisenableAutoNewline	0
0b	m_ShowNameByText	1
1a	m_VoiceFileName	0	""
05	m_VoiceCharID	-1
1a	m_VoiceFileName	0	""
05	m_VoiceCharID	-1
1a	m_VoiceFileName	0	""
05	m_VoiceCharID	-1
1a	m_VoiceFileName	0	""
05	m_VoiceCharID	-1
21	}
20	m_UserNoticeQueue	GxNoticeParam	0	{
21	}
0b	m_HideWindowByCommandFlag	0
05	m_VariablesSize	0
05	m_VariablesSize	1
06	m_ValueType	7
07	m_IntOfFloat	2
05	m_Scope	6
1a	m_Name	1	"g"
05	m_pScriptEntitySize	1
1a	m_ScriptName	4	"main"
05	m_VariablesSize	0
1a	m_Name	11	"MAIN_WORKER"
20	m_ExecStack		1	{
05	m_BlockType	1
05	m_Line	5
05	m_Pos	0
1a	m_ScriptName	4	"main"
05	m_VariablesSize	0
20	m_OpcodeList		5	{
06	m_ValueType	253
07	m_Int	2
06	m_ValueType	7
07	m_IntOfFloat	2
06	m_ValueType	253
07	m_Int	42
06	m_ValueType	253
07	m_Int	8
06	m_ValueType	250
1a	m_Str	1	"g"
21	}
05	m_OpcodePos	5
21	}
20	m_ValueStack		1	{
06	m_ValueType	7
07	m_IntOfFloat	2
21	}
06	m_ValueType	254
1a	m_FileName	0	""
05	m_Loop	0
06	m_StartSeekPosTime	0
06	m_LoopPosTime	0
05	m_FadeInTime	0
05	m_CharID	-1
1a	m_FileName	0	""
05	m_Loop	0
06	m_StartSeekPosTime	0
06	m_LoopPosTime	0
05	m_FadeInTime	0
05	m_CharID	-1
1a	m_FileName	0	""
05	m_Loop	0
06	m_StartSeekPosTime	0
06	m_LoopPosTime	0
05	m_FadeInTime	0
05	m_CharID	-1
1a	m_FileName	0	""
05	m_Loop	0
06	m_StartSeekPosTime	0
06	m_LoopPosTime	0
05	m_FadeInTime	0
05	m_CharID	-1
1a	m_FileName	0	""
05	m_Loop	0
06	m_StartSeekPosTime	0
06	m_LoopPosTime	0
05	m_FadeInTime	0
05	m_CharID	-1
1a	m_FileName	0	""
05	m_Loop	0
06	m_StartSeekPosTime	0
06	m_LoopPosTime	0
05	m_FadeInTime	0
05	m_CharID	-1
1a	m_FileName	0	""
05	m_Loop	0
06	m_StartSeekPosTime	0
06	m_LoopPosTime	0
05	m_FadeInTime	0
05	m_CharID	-1
1a	m_FileName	0	""
05	m_Loop	0
06	m_StartSeekPosTime	0
06	m_LoopPosTime	0
05	m_FadeInTime	0
05	m_CharID	-1
1a	m_FileName	0	""
05	m_Loop	0
06	m_StartSeekPosTime	0
06	m_LoopPosTime	0
05	m_FadeInTime	0
05	m_CharID	-1
1a	m_FileName	0	""
05	m_Loop	0
06	m_StartSeekPosTime	0
06	m_LoopPosTime	0
05	m_FadeInTime	0
05	m_CharID	-1
06	m_GlobalState	1
07	m_TaskID	0
0b	m_AcceptUIEventFlag	0
0b	m_InstantUIEventFlag	0
0b	m_Visible	1
09	m_OrderZ	1000.000000
05	m_Alpha	255
10	m_Color0	1.000000	1.000000	1.000000	1.000000
10	m_Color1	0.000000	0.000000	0.000000	0.000000
0d	m_Pos	0.000000	0.000000	0.000000
0d	m_Scale	1.000000	1.000000	1.000000
0d	m_Rot	0.000000	0.000000	0.000000
0d	m_CenterPos	0.000000	0.000000	0.000000
0c	m_UVOffset	0.000000	0.000000
0d	m_ShakeOffsetPos	0.000000	0.000000	0.000000
05	m_BlendMode	2
20	m_ActionList	GxActionParam	0	{
21	}
20	m_ActionList	GxActionParam	0	{
21	}
0b	m_ActionPause	0
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_LayerType	0
05	m_IndexPos	0
0b	m_Transit	0
05	m_TransitTimeLeft	0
05	m_TransitTimeTotal	0
0b	m_Shake	0
0d	m_ShakeAmplitude	0.000000	0.000000	0.000000
05	m_ShakeTimeLeft	0
05	m_ShakeTimeTotal	0
05	m_MovieAutoDisappearTime	0
05	m_LocalTransitMode	1
1a	m_LocalTransitMask	0	""
06	m_GlobalState	1
07	m_TaskID	0
0b	m_AcceptUIEventFlag	0
0b	m_InstantUIEventFlag	0
0b	m_Visible	1
09	m_OrderZ	-100.000000
05	m_Alpha	255
10	m_Color0	1.000000	1.000000	1.000000	1.000000
10	m_Color1	0.000000	0.000000	0.000000	0.000000
0d	m_Pos	0.000000	0.000000	0.000000
0d	m_Scale	1.000000	1.000000	1.000000
0d	m_Rot	0.000000	0.000000	0.000000
0d	m_CenterPos	0.000000	0.000000	0.000000
0c	m_UVOffset	0.000000	0.000000
0d	m_ShakeOffsetPos	0.000000	0.000000	0.000000
05	m_BlendMode	2
20	m_ActionList	GxActionParam	0	{
21	}
20	m_ActionList	GxActionParam	0	{
21	}
0b	m_ActionPause	0
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_LayerType	0
05	m_IndexPos	0
0b	m_Transit	0
05	m_TransitTimeLeft	0
05	m_TransitTimeTotal	0
0b	m_Shake	0
0d	m_ShakeAmplitude	0.000000	0.000000	0.000000
05	m_ShakeTimeLeft	0
05	m_ShakeTimeTotal	0
05	m_MovieAutoDisappearTime	0
05	m_LocalTransitMode	1
1a	m_LocalTransitMask	0	""
06	m_GlobalState	1
07	m_TaskID	0
0b	m_AcceptUIEventFlag	0
0b	m_InstantUIEventFlag	0
0b	m_Visible	1
09	m_OrderZ	1000.000000
05	m_Alpha	255
10	m_Color0	1.000000	1.000000	1.000000	1.000000
10	m_Color1	0.000000	0.000000	0.000000	0.000000
0d	m_Pos	0.000000	0.000000	0.000000
0d	m_Scale	1.000000	1.000000	1.000000
0d	m_Rot	0.000000	0.000000	0.000000
0d	m_CenterPos	0.000000	0.000000	0.000000
0c	m_UVOffset	0.000000	0.000000
0d	m_ShakeOffsetPos	0.000000	0.000000	0.000000
05	m_BlendMode	2
20	m_ActionList	GxActionParam	0	{
21	}
20	m_ActionList	GxActionParam	0	{
21	}
0b	m_ActionPause	0
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_LayerType	0
05	m_IndexPos	0
0b	m_Transit	0
05	m_TransitTimeLeft	0
05	m_TransitTimeTotal	0
0b	m_Shake	0
0d	m_ShakeAmplitude	0.000000	0.000000	0.000000
05	m_ShakeTimeLeft	0
05	m_ShakeTimeTotal	0
05	m_MovieAutoDisappearTime	0
05	m_LocalTransitMode	1
1a	m_LocalTransitMask	0	""
06	m_GlobalState	1
07	m_TaskID	0
0b	m_AcceptUIEventFlag	0
0b	m_InstantUIEventFlag	0
0b	m_Visible	1
09	m_OrderZ	1000.000000
05	m_Alpha	255
10	m_Color0	1.000000	1.000000	1.000000	1.000000
10	m_Color1	0.000000	0.000000	0.000000	0.000000
0d	m_Pos	0.000000	0.000000	0.000000
0d	m_Scale	1.000000	1.000000	1.000000
0d	m_Rot	0.000000	0.000000	0.000000
0d	m_CenterPos	0.000000	0.000000	0.000000
0c	m_UVOffset	0.000000	0.000000
0d	m_ShakeOffsetPos	0.000000	0.000000	0.000000
05	m_BlendMode	2
20	m_ActionList	GxActionParam	0	{
21	}
20	m_ActionList	GxActionParam	0	{
21	}
0b	m_ActionPause	0
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_LayerType	0
05	m_IndexPos	0
0b	m_Transit	0
05	m_TransitTimeLeft	0
05	m_TransitTimeTotal	0
0b	m_Shake	0
0d	m_ShakeAmplitude	0.000000	0.000000	0.000000
05	m_ShakeTimeLeft	0
05	m_ShakeTimeTotal	0
05	m_MovieAutoDisappearTime	0
05	m_LocalTransitMode	1
1a	m_LocalTransitMask	0	""
06	m_GlobalState	1
07	m_TaskID	0
0b	m_AcceptUIEventFlag	0
0b	m_InstantUIEventFlag	0
0b	m_Visible	1
09	m_OrderZ	10000.000000
05	m_Alpha	255
10	m_Color0	1.000000	1.000000	1.000000	1.000000
10	m_Color1	0.000000	0.000000	0.000000	0.000000
0d	m_Pos	0.000000	0.000000	0.000000
0d	m_Scale	1.000000	1.000000	1.000000
0d	m_Rot	0.000000	0.000000	0.000000
0d	m_CenterPos	0.000000	0.000000	0.000000
0c	m_UVOffset	0.000000	0.000000
0d	m_ShakeOffsetPos	0.000000	0.000000	0.000000
05	m_BlendMode	2
20	m_ActionList	GxActionParam	0	{
21	}
20	m_ActionList	GxActionParam	0	{
21	}
0b	m_ActionPause	0
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_LayerType	0
05	m_IndexPos	0
0b	m_Transit	0
05	m_TransitTimeLeft	0
05	m_TransitTimeTotal	0
0b	m_Shake	0
0d	m_ShakeAmplitude	0.000000	0.000000	0.000000
05	m_ShakeTimeLeft	0
05	m_ShakeTimeTotal	0
05	m_MovieAutoDisappearTime	0
05	m_LocalTransitMode	1
1a	m_LocalTransitMask	0	""
06	m_GlobalState	1
07	m_TaskID	0
0b	m_AcceptUIEventFlag	0
0b	m_InstantUIEventFlag	0
0b	m_Visible	1
09	m_OrderZ	10001.000000
05	m_Alpha	255
10	m_Color0	1.000000	1.000000	1.000000	1.000000
10	m_Color1	0.000000	0.000000	0.000000	0.000000
0d	m_Pos	0.000000	0.000000	0.000000
0d	m_Scale	1.000000	1.000000	1.000000
0d	m_Rot	0.000000	0.000000	0.000000
0d	m_CenterPos	0.000000	0.000000	0.000000
0c	m_UVOffset	0.000000	0.000000
0d	m_ShakeOffsetPos	0.000000	0.000000	0.000000
05	m_BlendMode	2
20	m_ActionList	GxActionParam	0	{
21	}
20	m_ActionList	GxActionParam	0	{
21	}
0b	m_ActionPause	0
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_LayerType	0
05	m_IndexPos	0
0b	m_Transit	0
05	m_TransitTimeLeft	0
05	m_TransitTimeTotal	0
0b	m_Shake	0
0d	m_ShakeAmplitude	0.000000	0.000000	0.000000
05	m_ShakeTimeLeft	0
05	m_ShakeTimeTotal	0
05	m_MovieAutoDisappearTime	0
05	m_LocalTransitMode	1
1a	m_LocalTransitMask	0	""
20	StandLayers	GxTaskLayer	0	{
24	{
1a	LayerName	6	"shiori"
06	m_GlobalState	1
07	m_TaskID	0
0b	m_AcceptUIEventFlag	0
0b	m_InstantUIEventFlag	0
0b	m_Visible	1
09	m_OrderZ	5000.000000
05	m_Alpha	255
10	m_Color0	1.000000	1.000000	1.000000	1.000000
10	m_Color1	0.000000	0.000000	0.000000	0.000000
0d	m_Pos	0.000000	0.000000	0.000000
0d	m_Scale	1.000000	1.000000	1.000000
0d	m_Rot	0.000000	0.000000	0.000000
0d	m_CenterPos	0.000000	0.000000	0.000000
0c	m_UVOffset	0.000000	0.000000
0d	m_ShakeOffsetPos	0.000000	0.000000	0.000000
05	m_BlendMode	2
20	m_ActionList	GxActionParam	0	{
21	}
20	m_ActionList	GxActionParam	0	{
21	}
0b	m_ActionPause	0
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	1	{
0b	m_Visible	1
05	m_Alpha	255
1a	m_ContentFileName	0	""
05	m_Width	0
05	m_Height	0
0c	m_OffsetPos	0.000000	0.000000
21	}
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	1	{
0b	m_Visible	1
05	m_Alpha	255
1a	m_ContentFileName	0	""
05	m_Width	0
05	m_Height	0
0c	m_OffsetPos	0.000000	0.000000
21	}
05	m_LayerType	0
05	m_IndexPos	0
0b	m_Transit	0
05	m_TransitTimeLeft	0
05	m_TransitTimeTotal	0
0b	m_Shake	0
0d	m_ShakeAmplitude	0.000000	0.000000	0.000000
05	m_ShakeTimeLeft	0
05	m_ShakeTimeTotal	0
05	m_MovieAutoDisappearTime	0
05	m_LocalTransitMode	1
1a	m_LocalTransitMask	0	""
25	}
24	{
1a	LayerName	4	"kaho"
06	m_GlobalState	1
07	m_TaskID	0
0b	m_AcceptUIEventFlag	0
0b	m_InstantUIEventFlag	0
0b	m_Visible	1
09	m_OrderZ	5000.000000
05	m_Alpha	255
10	m_Color0	1.000000	1.000000	1.000000	1.000000
10	m_Color1	0.000000	0.000000	0.000000	0.000000
0d	m_Pos	0.000000	0.000000	0.000000
0d	m_Scale	1.000000	1.000000	1.000000
0d	m_Rot	0.000000	0.000000	0.000000
0d	m_CenterPos	0.000000	0.000000	0.000000
0c	m_UVOffset	0.000000	0.000000
0d	m_ShakeOffsetPos	0.000000	0.000000	0.000000
05	m_BlendMode	2
20	m_ActionList	GxActionParam	0	{
21	}
20	m_ActionList	GxActionParam	0	{
21	}
0b	m_ActionPause	0
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	1	{
0b	m_Visible	1
05	m_Alpha	255
1a	m_ContentFileName	0	""
05	m_Width	0
05	m_Height	0
0c	m_OffsetPos	0.000000	0.000000
21	}
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	1	{
0b	m_Visible	1
05	m_Alpha	255
1a	m_ContentFileName	0	""
05	m_Width	0
05	m_Height	0
0c	m_OffsetPos	0.000000	0.000000
21	}
05	m_LayerType	0
05	m_IndexPos	0
0b	m_Transit	0
05	m_TransitTimeLeft	0
05	m_TransitTimeTotal	0
0b	m_Shake	0
0d	m_ShakeAmplitude	0.000000	0.000000	0.000000
05	m_ShakeTimeLeft	0
05	m_ShakeTimeTotal	0
05	m_MovieAutoDisappearTime	0
05	m_LocalTransitMode	1
1a	m_LocalTransitMask	0	""
25	}
21	}
06	m_GlobalState	1
07	m_TaskID	0
0b	m_AcceptUIEventFlag	0
0b	m_InstantUIEventFlag	0
0b	m_Visible	1
09	m_OrderZ	1000.000000
05	m_Alpha	255
10	m_Color0	1.000000	1.000000	1.000000	1.000000
10	m_Color1	0.000000	0.000000	0.000000	0.000000
0d	m_Pos	0.000000	0.000000	0.000000
0d	m_Scale	1.000000	1.000000	1.000000
0d	m_Rot	0.000000	0.000000	0.000000
0d	m_CenterPos	0.000000	0.000000	0.000000
0c	m_UVOffset	0.000000	0.000000
0d	m_ShakeOffsetPos	0.000000	0.000000	0.000000
05	m_BlendMode	2
20	m_ActionList	GxActionParam	0	{
21	}
20	m_ActionList	GxActionParam	0	{
21	}
0b	m_ActionPause	0
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_LayerType	0
05	m_IndexPos	0
0b	m_Transit	0
05	m_TransitTimeLeft	0
05	m_TransitTimeTotal	0
0b	m_Shake	0
0d	m_ShakeAmplitude	0.000000	0.000000	0.000000
05	m_ShakeTimeLeft	0
05	m_ShakeTimeTotal	0
05	m_MovieAutoDisappearTime	0
05	m_LocalTransitMode	1
1a	m_LocalTransitMask	0	""
06	m_GlobalState	1
07	m_TaskID	0
0b	m_AcceptUIEventFlag	0
0b	m_InstantUIEventFlag	0
0b	m_Visible	1
09	m_OrderZ	1000.000000
05	m_Alpha	255
10	m_Color0	1.000000	1.000000	1.000000	1.000000
10	m_Color1	0.000000	0.000000	0.000000	0.000000
0d	m_Pos	0.000000	0.000000	0.000000
0d	m_Scale	1.000000	1.000000	1.000000
0d	m_Rot	0.000000	0.000000	0.000000
0d	m_CenterPos	0.000000	0.000000	0.000000
0c	m_UVOffset	0.000000	0.000000
0d	m_ShakeOffsetPos	0.000000	0.000000	0.000000
05	m_BlendMode	2
20	m_ActionList	GxActionParam	0	{
21	}
20	m_ActionList	GxActionParam	0	{
21	}
0b	m_ActionPause	0
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_LayerType	0
05	m_IndexPos	0
0b	m_Transit	0
05	m_TransitTimeLeft	0
05	m_TransitTimeTotal	0
0b	m_Shake	0
0d	m_ShakeAmplitude	0.000000	0.000000	0.000000
05	m_ShakeTimeLeft	0
05	m_ShakeTimeTotal	0
05	m_MovieAutoDisappearTime	0
05	m_LocalTransitMode	1
1a	m_LocalTransitMask	0	""
06	m_GlobalState	1
07	m_TaskID	0
0b	m_AcceptUIEventFlag	0
0b	m_InstantUIEventFlag	0
0b	m_Visible	1
09	m_OrderZ	1000.000000
05	m_Alpha	255
10	m_Color0	1.000000	1.000000	1.000000	1.000000
10	m_Color1	0.000000	0.000000	0.000000	0.000000
0d	m_Pos	0.000000	0.000000	0.000000
0d	m_Scale	1.000000	1.000000	1.000000
0d	m_Rot	0.000000	0.000000	0.000000
0d	m_CenterPos	0.000000	0.000000	0.000000
0c	m_UVOffset	0.000000	0.000000
0d	m_ShakeOffsetPos	0.000000	0.000000	0.000000
05	m_BlendMode	2
20	m_ActionList	GxActionParam	0	{
21	}
20	m_ActionList	GxActionParam	0	{
21	}
0b	m_ActionPause	0
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_LayerType	0
05	m_IndexPos	0
0b	m_Transit	0
05	m_TransitTimeLeft	0
05	m_TransitTimeTotal	0
0b	m_Shake	0
0d	m_ShakeAmplitude	0.000000	0.000000	0.000000
05	m_ShakeTimeLeft	0
05	m_ShakeTimeTotal	0
05	m_MovieAutoDisappearTime	0
05	m_LocalTransitMode	1
1a	m_LocalTransitMask	0	""
20	SelectButtons	GxTaskUI	10	{
06	m_GlobalState	1
07	m_TaskID	0
0b	m_AcceptUIEventFlag	0
0b	m_InstantUIEventFlag	0
0b	m_Visible	1
09	m_OrderZ	1000.000000
05	m_Alpha	255
10	m_Color0	1.000000	1.000000	1.000000	1.000000
10	m_Color1	0.000000	0.000000	0.000000	0.000000
0d	m_Pos	0.000000	0.000000	0.000000
0d	m_Scale	1.000000	1.000000	1.000000
0d	m_Rot	0.000000	0.000000	0.000000
0d	m_CenterPos	0.000000	0.000000	0.000000
0c	m_UVOffset	0.000000	0.000000
0d	m_ShakeOffsetPos	0.000000	0.000000	0.000000
05	m_BlendMode	2
20	m_ActionList	GxActionParam	0	{
21	}
20	m_ActionList	GxActionParam	0	{
21	}
0b	m_ActionPause	0
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_LayerType	0
05	m_IndexPos	0
0b	m_Transit	0
05	m_TransitTimeLeft	0
05	m_TransitTimeTotal	0
0b	m_Shake	0
0d	m_ShakeAmplitude	0.000000	0.000000	0.000000
05	m_ShakeTimeLeft	0
05	m_ShakeTimeTotal	0
05	m_MovieAutoDisappearTime	0
05	m_LocalTransitMode	1
1a	m_LocalTransitMask	0	""
06	m_GlobalState	1
07	m_TaskID	0
0b	m_AcceptUIEventFlag	0
0b	m_InstantUIEventFlag	0
0b	m_Visible	1
09	m_OrderZ	1000.000000
05	m_Alpha	255
10	m_Color0	1.000000	1.000000	1.000000	1.000000
10	m_Color1	0.000000	0.000000	0.000000	0.000000
0d	m_Pos	0.000000	0.000000	0.000000
0d	m_Scale	1.000000	1.000000	1.000000
0d	m_Rot	0.000000	0.000000	0.000000
0d	m_CenterPos	0.000000	0.000000	0.000000
0c	m_UVOffset	0.000000	0.000000
0d	m_ShakeOffsetPos	0.000000	0.000000	0.000000
05	m_BlendMode	2
20	m_ActionList	GxActionParam	0	{
21	}
20	m_ActionList	GxActionParam	0	{
21	}
0b	m_ActionPause	0
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_LayerType	0
05	m_IndexPos	0
0b	m_Transit	0
05	m_TransitTimeLeft	0
05	m_TransitTimeTotal	0
0b	m_Shake	0
0d	m_ShakeAmplitude	0.000000	0.000000	0.000000
05	m_ShakeTimeLeft	0
05	m_ShakeTimeTotal	0
05	m_MovieAutoDisappearTime	0
05	m_LocalTransitMode	1
1a	m_LocalTransitMask	0	""
06	m_GlobalState	1
07	m_TaskID	0
0b	m_AcceptUIEventFlag	0
0b	m_InstantUIEventFlag	0
0b	m_Visible	1
09	m_OrderZ	1000.000000
05	m_Alpha	255
10	m_Color0	1.000000	1.000000	1.000000	1.000000
10	m_Color1	0.000000	0.000000	0.000000	0.000000
0d	m_Pos	0.000000	0.000000	0.000000
0d	m_Scale	1.000000	1.000000	1.000000
0d	m_Rot	0.000000	0.000000	0.000000
0d	m_CenterPos	0.000000	0.000000	0.000000
0c	m_UVOffset	0.000000	0.000000
0d	m_ShakeOffsetPos	0.000000	0.000000	0.000000
05	m_BlendMode	2
20	m_ActionList	GxActionParam	0	{
21	}
20	m_ActionList	GxActionParam	0	{
21	}
0b	m_ActionPause	0
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_LayerType	0
05	m_IndexPos	0
0b	m_Transit	0
05	m_TransitTimeLeft	0
05	m_TransitTimeTotal	0
0b	m_Shake	0
0d	m_ShakeAmplitude	0.000000	0.000000	0.000000
05	m_ShakeTimeLeft	0
05	m_ShakeTimeTotal	0
05	m_MovieAutoDisappearTime	0
05	m_LocalTransitMode	1
1a	m_LocalTransitMask	0	""
06	m_GlobalState	1
07	m_TaskID	0
0b	m_AcceptUIEventFlag	0
0b	m_InstantUIEventFlag	0
0b	m_Visible	1
09	m_OrderZ	1000.000000
05	m_Alpha	255
10	m_Color0	1.000000	1.000000	1.000000	1.000000
10	m_Color1	0.000000	0.000000	0.000000	0.000000
0d	m_Pos	0.000000	0.000000	0.000000
0d	m_Scale	1.000000	1.000000	1.000000
0d	m_Rot	0.000000	0.000000	0.000000
0d	m_CenterPos	0.000000	0.000000	0.000000
0c	m_UVOffset	0.000000	0.000000
0d	m_ShakeOffsetPos	0.000000	0.000000	0.000000
05	m_BlendMode	2
20	m_ActionList	GxActionParam	0	{
21	}
20	m_ActionList	GxActionParam	0	{
21	}
0b	m_ActionPause	0
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_LayerType	0
05	m_IndexPos	0
0b	m_Transit	0
05	m_TransitTimeLeft	0
05	m_TransitTimeTotal	0
0b	m_Shake	0
0d	m_ShakeAmplitude	0.000000	0.000000	0.000000
05	m_ShakeTimeLeft	0
05	m_ShakeTimeTotal	0
05	m_MovieAutoDisappearTime	0
05	m_LocalTransitMode	1
1a	m_LocalTransitMask	0	""
06	m_GlobalState	1
07	m_TaskID	0
0b	m_AcceptUIEventFlag	0
0b	m_InstantUIEventFlag	0
0b	m_Visible	1
09	m_OrderZ	1000.000000
05	m_Alpha	255
10	m_Color0	1.000000	1.000000	1.000000	1.000000
10	m_Color1	0.000000	0.000000	0.000000	0.000000
0d	m_Pos	0.000000	0.000000	0.000000
0d	m_Scale	1.000000	1.000000	1.000000
0d	m_Rot	0.000000	0.000000	0.000000
0d	m_CenterPos	0.000000	0.000000	0.000000
0c	m_UVOffset	0.000000	0.000000
0d	m_ShakeOffsetPos	0.000000	0.000000	0.000000
05	m_BlendMode	2
20	m_ActionList	GxActionParam	0	{
21	}
20	m_ActionList	GxActionParam	0	{
21	}
0b	m_ActionPause	0
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_LayerType	0
05	m_IndexPos	0
0b	m_Transit	0
05	m_TransitTimeLeft	0
05	m_TransitTimeTotal	0
0b	m_Shake	0
0d	m_ShakeAmplitude	0.000000	0.000000	0.000000
05	m_ShakeTimeLeft	0
05	m_ShakeTimeTotal	0
05	m_MovieAutoDisappearTime	0
05	m_LocalTransitMode	1
1a	m_LocalTransitMask	0	""
06	m_GlobalState	1
07	m_TaskID	0
0b	m_AcceptUIEventFlag	0
0b	m_InstantUIEventFlag	0
0b	m_Visible	1
09	m_OrderZ	1000.000000
05	m_Alpha	255
10	m_Color0	1.000000	1.000000	1.000000	1.000000
10	m_Color1	0.000000	0.000000	0.000000	0.000000
0d	m_Pos	0.000000	0.000000	0.000000
0d	m_Scale	1.000000	1.000000	1.000000
0d	m_Rot	0.000000	0.000000	0.000000
0d	m_CenterPos	0.000000	0.000000	0.000000
0c	m_UVOffset	0.000000	0.000000
0d	m_ShakeOffsetPos	0.000000	0.000000	0.000000
05	m_BlendMode	2
20	m_ActionList	GxActionParam	0	{
21	}
20	m_ActionList	GxActionParam	0	{
21	}
0b	m_ActionPause	0
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_LayerType	0
05	m_IndexPos	0
0b	m_Transit	0
05	m_TransitTimeLeft	0
05	m_TransitTimeTotal	0
0b	m_Shake	0
0d	m_ShakeAmplitude	0.000000	0.000000	0.000000
05	m_ShakeTimeLeft	0
05	m_ShakeTimeTotal	0
05	m_MovieAutoDisappearTime	0
05	m_LocalTransitMode	1
1a	m_LocalTransitMask	0	""
06	m_GlobalState	1
07	m_TaskID	0
0b	m_AcceptUIEventFlag	0
0b	m_InstantUIEventFlag	0
0b	m_Visible	1
09	m_OrderZ	1000.000000
05	m_Alpha	255
10	m_Color0	1.000000	1.000000	1.000000	1.000000
10	m_Color1	0.000000	0.000000	0.000000	0.000000
0d	m_Pos	0.000000	0.000000	0.000000
0d	m_Scale	1.000000	1.000000	1.000000
0d	m_Rot	0.000000	0.000000	0.000000
0d	m_CenterPos	0.000000	0.000000	0.000000
0c	m_UVOffset	0.000000	0.000000
0d	m_ShakeOffsetPos	0.000000	0.000000	0.000000
05	m_BlendMode	2
20	m_ActionList	GxActionParam	0	{
21	}
20	m_ActionList	GxActionParam	0	{
21	}
0b	m_ActionPause	0
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_LayerType	0
05	m_IndexPos	0
0b	m_Transit	0
05	m_TransitTimeLeft	0
05	m_TransitTimeTotal	0
0b	m_Shake	0
0d	m_ShakeAmplitude	0.000000	0.000000	0.000000
05	m_ShakeTimeLeft	0
05	m_ShakeTimeTotal	0
05	m_MovieAutoDisappearTime	0
05	m_LocalTransitMode	1
1a	m_LocalTransitMask	0	""
06	m_GlobalState	1
07	m_TaskID	0
0b	m_AcceptUIEventFlag	0
0b	m_InstantUIEventFlag	0
0b	m_Visible	1
09	m_OrderZ	1000.000000
05	m_Alpha	255
10	m_Color0	1.000000	1.000000	1.000000	1.000000
10	m_Color1	0.000000	0.000000	0.000000	0.000000
0d	m_Pos	0.000000	0.000000	0.000000
0d	m_Scale	1.000000	1.000000	1.000000
0d	m_Rot	0.000000	0.000000	0.000000
0d	m_CenterPos	0.000000	0.000000	0.000000
0c	m_UVOffset	0.000000	0.000000
0d	m_ShakeOffsetPos	0.000000	0.000000	0.000000
05	m_BlendMode	2
20	m_ActionList	GxActionParam	0	{
21	}
20	m_ActionList	GxActionParam	0	{
21	}
0b	m_ActionPause	0
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_LayerType	0
05	m_IndexPos	0
0b	m_Transit	0
05	m_TransitTimeLeft	0
05	m_TransitTimeTotal	0
0b	m_Shake	0
0d	m_ShakeAmplitude	0.000000	0.000000	0.000000
05	m_ShakeTimeLeft	0
05	m_ShakeTimeTotal	0
05	m_MovieAutoDisappearTime	0
05	m_LocalTransitMode	1
1a	m_LocalTransitMask	0	""
06	m_GlobalState	1
07	m_TaskID	0
0b	m_AcceptUIEventFlag	0
0b	m_InstantUIEventFlag	0
0b	m_Visible	1
09	m_OrderZ	1000.000000
05	m_Alpha	255
10	m_Color0	1.000000	1.000000	1.000000	1.000000
10	m_Color1	0.000000	0.000000	0.000000	0.000000
0d	m_Pos	0.000000	0.000000	0.000000
0d	m_Scale	1.000000	1.000000	1.000000
0d	m_Rot	0.000000	0.000000	0.000000
0d	m_CenterPos	0.000000	0.000000	0.000000
0c	m_UVOffset	0.000000	0.000000
0d	m_ShakeOffsetPos	0.000000	0.000000	0.000000
05	m_BlendMode	2
20	m_ActionList	GxActionParam	0	{
21	}
20	m_ActionList	GxActionParam	0	{
21	}
0b	m_ActionPause	0
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_LayerType	0
05	m_IndexPos	0
0b	m_Transit	0
05	m_TransitTimeLeft	0
05	m_TransitTimeTotal	0
0b	m_Shake	0
0d	m_ShakeAmplitude	0.000000	0.000000	0.000000
05	m_ShakeTimeLeft	0
05	m_ShakeTimeTotal	0
05	m_MovieAutoDisappearTime	0
05	m_LocalTransitMode	1
1a	m_LocalTransitMask	0	""
06	m_GlobalState	1
07	m_TaskID	0
0b	m_AcceptUIEventFlag	0
0b	m_InstantUIEventFlag	0
0b	m_Visible	1
09	m_OrderZ	1000.000000
05	m_Alpha	255
10	m_Color0	1.000000	1.000000	1.000000	1.000000
10	m_Color1	0.000000	0.000000	0.000000	0.000000
0d	m_Pos	0.000000	0.000000	0.000000
0d	m_Scale	1.000000	1.000000	1.000000
0d	m_Rot	0.000000	0.000000	0.000000
0d	m_CenterPos	0.000000	0.000000	0.000000
0c	m_UVOffset	0.000000	0.000000
0d	m_ShakeOffsetPos	0.000000	0.000000	0.000000
05	m_BlendMode	2
20	m_ActionList	GxActionParam	0	{
21	}
20	m_ActionList	GxActionParam	0	{
21	}
0b	m_ActionPause	0
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_ContentType	0
05	m_Alpha	255
1a	m_ContentFileName	0	""
20	m_MultiContentFileName	GxString	0	{
21	}
05	m_Width	0
05	m_Height	0
1a	m_ImageName	0	""
05	m_PatternIndex	0
05	m_FrameCount	0
1a	m_MotionGroupName	0	""
1a	m_MotionName	0	""
11	m_MatWorld	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000	0.000000	0.000000	0.000000	0.000000	1.000000
10	m_SolidColor	1.000000	1.000000	1.000000	1.000000
06	m_MyChannel	0
05	m_LoopCount	0
0a	m_LoopStartPos	0.000000
0a	m_MovieCurrentTime	0.000000
0b	m_MovieAutoDisappear	0
20	m_pSubLayerList	GxSubLayerContent	0	{
21	}
05	m_LayerType	0
05	m_IndexPos	0
0b	m_Transit	0
05	m_TransitTimeLeft	0
05	m_TransitTimeTotal	0
0b	m_Shake	0
0d	m_ShakeAmplitude	0.000000	0.000000	0.000000
05	m_ShakeTimeLeft	0
05	m_ShakeTimeTotal	0
05	m_MovieAutoDisappearTime	0
05	m_LocalTransitMode	1
1a	m_LocalTransitMask	0	""
21	}
1b	m_ResumeRecord	205
42524553554d450000000000000000000000000120000000011a000000046d61
696e0008fa0949c0014ba7e90500000005050000000005000000040500000001
080ad6e35376fd07441a0000000ce4ba8ce381a4e79baee3808200084cfad6c2
4f7bf87d200000000408efa584c69a5fa3830894418ca83b1aa238086f37f80c
735aeb640898f058359cef7e0f21200000000208aca10cc11c7ed19808a1df54
0c3152dce1211a000000044e4558540005000000000b01211a0000000fe383a1
e38383e382bbe383bce382b800
08	m_ResumeMark	6072351289906647885
