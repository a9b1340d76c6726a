drop table Mixed Case;
create table Mixed Case
( Low NUMBER default 0
);
grant select on Mixed Case to PUBLIC;
