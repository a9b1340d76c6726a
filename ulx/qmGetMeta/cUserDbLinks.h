/*
** cUserDbLinks: the database links of the schema (dba_db_links or
** user_db_links), the first section of getmeta's script ("Dlns"). The
** dictionary does not give a link's password, so the script asks for it
** when it runs: before the links, one SQL*Plus accept prompt per link that
** connects as a named user stores the answer in the substitution variable
** PWD_<nnn>, and the link's create statement names that variable:
**   drop database link L;
**   create database link L
**   connect to "U" identified by "&PWD_001"
**   using 'host text, single quotes doubled, CR LF line ends'
**   ;
** A link connecting as CURRENT_USER gets "connect to CURRENT_USER" and no
** prompt. The password number of a link is its place in name order, from 1.
** The host text is written whole, whatever its length.
**
** Used by the getmeta driver. Ownership: made by rcUserDbLinks, freed by
** vUserDbLinks (which adds the per-object bytes to the driver's total);
** the audit-trail module is borrowed. Thread-safety: main thread only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cMetaDiv;
struct cUserAuditObject;
struct cUserDbLinks;

// piBytes: the driver's byte total (may be null); oMetaDiv: the run's
// per-object files (null without METADIV); iDbaPrivs non-zero reads
// dba_db_links (any schema), else user_db_links (the logged-on user's own
// links only: for another schema a warning says that none can be read).
// oUserAuditObject is required.
rc_t rcUserDbLinks(cUserDbLinks** oNew, cOciSvc* oOciSvc, cFile** pFp, uint64_t* piBytes, cMetaDiv* oMetaDiv,
                   int32_t iDbaPrivs, cUserAuditObject* oUserAuditObject);

// The number of links (the banner's "Dlns" count).
uint32_t iUserDbLinks(const cUserDbLinks* oObj);

// The password prompts into *pFp: "set echo off;", one accept line per link
// that connects as a named user, "set echo on;".
rc_t rcPrtAcptStmtToInputPwd(cUserDbLinks* oObj);

// Every link (header, drop and create statements, audit trail); stops
// before the next link once the continue flag is clear.
rc_t rcRptUserDbLinks(cUserDbLinks* oObj);

void vUserDbLinks(cUserDbLinks** oObj);
