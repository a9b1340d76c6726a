-- T_LOB
lob ("DOC") store as (
  enable storage in row chunk 8192 pctversion 10 nocache nologging tablespace "LOBS"
  storage (initial 128K next 128K minextents 1 maxextents 500 
  pctincrease 0 buffer_pool KEEP)
) /* segment_name = DOC_SEG index_name = DOC_IDX */
lob ("Mixed Col") store as (
  enable storage in row chunk 8192 pctversion 10 nocache logging tablespace "USERS"
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT)
) /* segment_name = MIX_SEG index_name = MIX_IDX */
lob ("PIC") store as (
  disable storage in row chunk 8192 cache tablespace "USERS"
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT)
) /* segment_name = PIC_SEG index_name = PIC_IDX */
-- T_NOLOB
-- L_DEFAULT
lob ("C") store as (
  enable storage in row chunk 8192 pctversion 10 nocache logging tablespace "USERS"
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT)
) /* segment_name = SYS_LOB0000070011C00001$$ index_name = SYS_IL0000070011C00001$$ */
-- T_LOB
