import {
  to = quorvel_project.p
  id = "shop"
}

import {
  to = quorvel_environment.a
  id = "shop/preprod"
}
