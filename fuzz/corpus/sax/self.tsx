<?xml version="1.0" encoding="UTF-8"?>
<tileset name="self" tilewidth="8" tileheight="8">
 <tileset firstgid="1" source="self.tsx"/>
 <image source="tiles.png" width="37" height="19"/>
</tileset>
