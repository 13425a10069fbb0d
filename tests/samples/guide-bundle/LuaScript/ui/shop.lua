-- The shop's prices: a module, loaded by require "ui.shop".
local shop = {}

function shop.price(item)
  return item.cost * 2
end

return shop
