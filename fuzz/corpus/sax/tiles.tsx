<?xml version="1.0" encoding="UTF-8"?>
<tileset name="external" tilewidth="8" tileheight="8" spacing="1" margin="1">
 <image source="tiles.png" width="37" height="19"/>
 <tile id="1">
  <properties>
   <property name="from" value="tsx"/>
  </properties>
 </tile>
</tileset>
