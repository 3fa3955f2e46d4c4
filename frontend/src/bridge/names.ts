// Closed unions of the names the page may use with the back end. Both lists
// mirror the core's command table and event-name constants.
// FIXME: generate this file from the core (command table, events/event_names.hpp)
// once the table exists, so the two sides cannot drift.

export const COMMAND_NAMES = [
  'add_media', 'add_media_streaming', 'ai_cancel_presentation', 'ai_cancel_semantic',
  'ai_edit_presentation_slide', 'ai_generate_presentation', 'ai_prepare_semantic',
  'ai_remove_semantic', 'ai_semantic_status', 'ai_session_delete', 'ai_session_export',
  'ai_session_get', 'ai_sessions_list', 'ai_start', 'ai_status', 'ai_stop', 'apply_scene',
  'audio_devices', 'backup_create', 'backup_stage_restore', 'bible_fts_status',
  'bulk_delete_media', 'bulk_update_media', 'capture_scene', 'check_media_existence',
  'check_media_existence_bulk', 'clear_all', 'clear_live', 'clear_recovery', 'clear_staged',
  'commit_staged', 'delete_lt_preset', 'delete_media', 'delete_scene', 'delete_service',
  'delete_slide_template', 'delete_song', 'delete_studio_presentation', 'discard_pptx_import',
  'download_bible_db_cmd', 'get_app_data_dir', 'get_available_monitors', 'get_bible_versions',
  'get_books', 'get_chapter', 'get_chapters', 'get_current_item', 'get_current_lower_third',
  'get_hymn_library', 'get_media_references', 'get_next_verse', 'get_prev_verse', 'get_props',
  'get_settings', 'get_staged_item', 'get_startup_status', 'get_verse', 'get_verses_count',
  'go_live', 'go_live_item', 'hide_lower_third', 'hide_output_test_pattern',
  'import_pptx_rendered', 'import_prayer_docx', 'list_fonts', 'list_lt_presets', 'list_media',
  'list_phone_cameras', 'list_scenes', 'list_services', 'list_slide_templates', 'list_songs',
  'list_studio_presentations', 'load_lt_templates', 'load_recovery', 'load_schedule',
  'load_service', 'load_studio_presentation', 'load_workspace', 'output_bus_clear',
  'output_bus_clear_live', 'output_bus_clear_staged', 'output_bus_commit_staged',
  'output_bus_send_live_item', 'output_bus_snapshot', 'output_bus_stage_item',
  'output_buses_list', 'outputs_list', 'outputs_monitors', 'outputs_reposition',
  'outputs_set_visible', 'outputs_states', 'outputs_update', 'phone_camera_answer',
  'phone_camera_ice', 'phone_camera_presentation', 'platform_sync_pull', 'presentation_snapshot',
  'program_capture_start', 'program_capture_status', 'program_capture_stop', 'read_file_base64',
  'read_text_file', 'recording_abort', 'recording_delete', 'recording_save', 'recording_start',
  'recording_status', 'recording_stop_active', 'recordings_list', 'recordings_open_folder',
  'relink_media', 'remote_claim_control', 'remote_disable', 'remote_enable',
  'remote_regenerate_pairing', 'remote_rename_device', 'remote_revoke_all',
  'remote_revoke_device', 'remote_set_auto_revoke', 'remote_set_permissions', 'remote_set_role',
  'remote_status', 'restart_application', 'rtmp_send', 'rtmp_send_audio', 'rtmp_start',
  'rtmp_status', 'rtmp_stop', 'save_camera_snapshot', 'save_lt_preset', 'save_lt_templates',
  'save_recovery', 'save_scene', 'save_schedule', 'save_service', 'save_settings',
  'save_slide_template', 'save_song', 'save_studio_presentation', 'save_workspace',
  'search_semantic_query', 'send_live_item', 'set_bible_version', 'set_media_fit',
  'set_media_playback', 'set_props', 'show_lower_third', 'show_lt_preset',
  'show_output_test_pattern', 'split_verse', 'stage_item', 'stage_verse', 'stream_rtmp_start',
  'stream_rtmp_status', 'stream_rtmp_stop', 'system_info', 'system_metrics',
  'toggle_output_window', 'toggle_stage_window', 'toggle_studio_window', 'update_media_metadata',
  'update_timer', 'write_text_file',
] as const;

export type CommandName = (typeof COMMAND_NAMES)[number];

export const EVENT_NAMES = ['system-log', 'monitor-test'] as const;

export type EventName = (typeof EVENT_NAMES)[number];
